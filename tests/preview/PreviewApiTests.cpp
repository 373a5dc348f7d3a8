// The preview server's API, against the real server started by the test: the control list, the
// panel rules from the effect, refusals with their statuses and messages, stale frames dropped,
// and the saved frame equal to the render of the command line handed back.
#include <gtest/gtest.h>

#include <algorithm>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

#include "PreviewProcess.h"
#include "tests/support/TestFiles.h"

namespace lumivane::test {
namespace {

using nlohmann::json;

constexpr int kWidth = 512;
constexpr int kHeight = 288;

// A frame request's answer split in its two parts: the state's summary (JSON, X-Summary-Bytes
// long) and the frame's RGBA rows after it.
struct FrameReply {
  explicit FrameReply(const httplib::Response& response) {
    const std::string length = response.get_header_value("X-Summary-Bytes");
    const std::size_t bytes = length.empty() ? response.body.size() + 1 : std::stoul(length);
    EXPECT_LE(bytes, response.body.size()) << "X-Summary-Bytes: " << length;
    if (bytes > response.body.size()) return;
    summary = json::parse(response.body.substr(0, bytes));
    pixels = response.body.substr(bytes);
  }
  json summary;
  std::string pixels;
};

// A 512x288 RGBA layer with an opaque square and a soft edge, written straight through OpenImageIO.
class PreviewApi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new ScratchFolder();
    RawImage image{kWidth, kHeight, 4, {}, true};
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const bool inside = x > 200 && x < 300 && y > 100 && y < 200;
        image.samples.insert(image.samples.end(),
                             {float(x % 256), float(y % 256), 128.0f, inside ? 255.0f : float(x % 64)});
      }
    }
    WriteRawImage(folder_->File("layer.png"), image, SampleType::kUint8, true);
    server_ = new PreviewProcess(folder_->File("layer.png"));
  }
  static void TearDownTestSuite() {
    delete server_;
    delete folder_;
  }

  static httplib::Result Post(const std::string& path, const json& body) {
    return server_->Client()->Post(path.c_str(), body.dump(), "application/json");
  }
  // Sequence numbers for frame requests, growing across the whole suite (the server is shared).
  static std::uint64_t NextSequence(std::uint64_t step = 1) { return sequence_ += step; }
  static json Frame(std::uint64_t sequence, bool draft = false) {
    return {{"state", json::object()}, {"sequence", sequence}, {"draft", draft}};
  }
  // The summary that comes back with the frame of a change of control `changed`.
  static json SummaryOf(const json& state, int changed = 0) {
    const httplib::Result result =
        Post("/api/frame", {{"state", state}, {"changed", changed}, {"sequence", NextSequence()}});
    EXPECT_TRUE(result);
    if (!result) return json();
    EXPECT_EQ(result->status, 200) << result->body;
    return FrameReply(*result).summary;
  }

  static inline ScratchFolder* folder_ = nullptr;
  static inline PreviewProcess* server_ = nullptr;
  static inline std::uint64_t sequence_ = 0;
};

std::vector<std::string> Columns(const std::string& line) {
  // `lumivane params` separates its columns by two or more blanks.
  std::vector<std::string> columns;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t gap = line.find("  ", at);
    columns.push_back(line.substr(at, gap - at));
    if (gap == std::string::npos) break;
    at = line.find_first_not_of(' ', gap);
  }
  return columns;
}

TEST_F(PreviewApi, ControlListEqualsTheParamsCommand) {
  const RunResult params = RunLumivane({"params"});
  ASSERT_EQ(params.exit_code, 0) << params.err;
  std::istringstream lines(params.out);
  std::string line;
  std::getline(lines, line);  // the header
  const httplib::Result session = server_->Client()->Get("/api/session");
  ASSERT_TRUE(session);
  ASSERT_EQ(session->status, 200) << session->body;
  const json controls = json::parse(session->body)["controls"];
  std::size_t count = 0;
  while (std::getline(lines, line)) {
    const std::vector<std::string> columns = Columns(line);
    ASSERT_GE(columns.size(), 6u) << line;
    ASSERT_LT(count, controls.size());
    const json& control = controls[count++];
    EXPECT_EQ(std::to_string(control["index"].get<int>()), columns[0]);
    EXPECT_EQ(control["name"], columns[1]);
    EXPECT_EQ(control["option"], columns[2]);
    EXPECT_EQ(control["type"], columns[3]);
    if (control["type"] != "point") {
      EXPECT_EQ(control["default"], columns[5]) << line;
    }
    EXPECT_EQ(!control["can_vary"].get<bool>(), line.find("cannot vary in time") != std::string::npos) << line;
  }
  EXPECT_EQ(count, controls.size());
  // The point's default is the registered percentage of this layer: 25% of 512 x 288.
  EXPECT_EQ(controls[1]["default"], "128,72");
}

struct PanelCase {
  const char* name;
  json controls;
  int changed;
  int index;
  bool disabled;
  bool collapsed;
};

class PreviewPanel : public PreviewApi, public ::testing::WithParamInterface<PanelCase> {};

// Each case starts from the registered panel ("Color" and "Direction" greyed out).
TEST_P(PreviewPanel, ComesFromTheEffect) {
  const PanelCase& c = GetParam();
  const json panel = SummaryOf({{"controls", c.controls}}, c.changed)["panel"];
  const json& flags = panel[std::to_string(c.index)];
  EXPECT_EQ(flags["disabled"], c.disabled) << panel.dump();
  EXPECT_EQ(flags["collapsed"], c.collapsed) << panel.dump();
  // Back to the defaults, through the same command.
  SummaryOf(json::object(), 5);
  SummaryOf(json::object(), 7);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, PreviewPanel,
    ::testing::Values(PanelCase{"ColorFromSourceOffEnablesColor", {{"7", {{"value", "off"}}}}, 7, 9, false, false},
                      PanelCase{"ColorFromSourceOffDisablesBrightening", {{"7", {{"value", "off"}}}}, 7, 8, true, true},
                      PanelCase{"ColorFromSourceOnDisablesColor", {{"7", {{"value", "on"}}}}, 7, 9, true, false},
                      PanelCase{"SquareEnablesDirection", {{"5", {{"value", "square"}}}}, 5, 6, false, true},
                      // A change of Radius whose state has "Color from Source" off, a change the effect
                      // was never told of (its request came late, or not at all): the panel follows the
                      // state all the same.
                      PanelCase{"RadiusAfterAnUntoldColorFromSourceChange",
                                {{"7", {{"value", "off"}}}, {"3", {{"value", "50"}}}},
                                3,
                                9,
                                false,
                                false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreviewApi, SquareAndBackCollapsesDirectionAgain) {
  SummaryOf({{"controls", {{"5", {{"value", "square"}}}}}}, 5);
  const json panel = SummaryOf({{"controls", {{"5", {{"value", "round"}}}}}}, 5)["panel"];
  EXPECT_EQ(panel["6"]["disabled"], true);
  EXPECT_EQ(panel["6"]["collapsed"], true);
}

struct Refusal {
  const char* name;
  std::string path;
  std::string body;
  httplib::Headers headers;  // replace the token header when given
  int status;
  std::string message;
  std::string field;
};

class PreviewRefusal : public PreviewApi, public ::testing::WithParamInterface<Refusal> {};

TEST_P(PreviewRefusal, StatusAndMessage) {
  const Refusal& c = GetParam();
  auto client = server_->Client(c.headers.empty());
  httplib::Headers headers = c.headers;
  const httplib::Result result = c.body.empty() ? client->Get(c.path.c_str(), headers)
                                                : client->Post(c.path.c_str(), headers, c.body, "application/json");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, c.status) << result->body;
  const json body = json::parse(result->body);
  EXPECT_NE(body["error"].get<std::string>().find(c.message), std::string::npos) << body.dump();
  if (!c.field.empty()) {
    EXPECT_EQ(body["field"], c.field) << body.dump();
  }
}

// A frame request with these controls. Each is refused before its sequence number is looked at
// (1 would be stale by then: a refusal that failed to come would show as 409).
std::string StateWith(const std::string& controls) { return R"({"sequence":1,"state":{"controls":)" + controls + "}}"; }

INSTANTIATE_TEST_SUITE_P(
    Requests, PreviewRefusal,
    ::testing::Values(
        Refusal{"RadiusAboveValidRange",
                "/api/frame",
                StateWith(R"({"3":{"value":"20000"}})"),
                {},
                422,
                "Radius: 20000 is outside the valid range 0 to 10000",
                "control:3"},
        Refusal{
            "MalformedCenter", "/api/frame", StateWith(R"({"2":{"value":"left"}})"), {}, 422, "Center", "control:2"},
        Refusal{"UnknownChoice",
                "/api/frame",
                R"({"sequence":1,"state":{"controls":{"5":{"value":"triangle"}}}})",
                {},
                422,
                "unknown choice 'triangle'",
                "control:5"},
        Refusal{"KeyframeOnShape",
                "/api/frame",
                StateWith(R"({"5":{"keys":[{"frame":0,"value":"round"}]}})"),
                {},
                422,
                "cannot vary in time",
                "control:5"},
        Refusal{"TwoKeysAtOneFrame",
                "/api/frame",
                StateWith(R"({"3":{"keys":[{"frame":4,"value":"10"},{"frame":4,"value":"20"}]}})"),
                {},
                422,
                "two keyframes",
                "control:3"},
        Refusal{"FrameRateZero",
                "/api/frame",
                R"({"sequence":1,"state":{"fps":"0"}})",
                {},
                422,
                "--fps 0 is outside",
                "fps"},
        Refusal{"ShutterAngleTooWide",
                "/api/frame",
                R"({"sequence":1,"state":{"shutter_angle":"900"}})",
                {},
                422,
                "--shutter-angle 900",
                "shutter_angle"},
        Refusal{"NegativeFrame", "/api/frame", R"({"sequence":1,"state":{"frame":-3}})", {}, 422, "frame -3", "frame"},
        Refusal{"ViewOfNoPixels",
                "/api/frame",
                R"({"sequence":1,"view":{"width":0,"height":10}})",
                {},
                422,
                "the view is",
                "view"},
        Refusal{"LayerViewWithoutHeight", "/api/layer?frame=0&width=200", "", {}, 422, "the view's height", ""},
        Refusal{"MalformedJson", "/api/frame", "{\"state\":", {}, 400, "malformed request", ""},
        Refusal{"PageNeverOpened", "/api/frame", R"({"page":999999999,"sequence":1})", {}, 422, "unknown page", "page"},
        Refusal{"PageNotANumber", "/api/frame", R"({"page":"one","sequence":1})", {}, 422, "unknown page", "page"},
        Refusal{"WrongToken",
                "/api/session",
                "",
                {{"X-Lumivane-Token", "0123456789abcdef0123456789abcdef"}},
                403,
                "session token",
                ""},
        Refusal{"NoToken", "/api/frame", "{}", {{"Accept", "*/*"}}, 403, "session token", ""},
        Refusal{"ForeignHost", "/", "", {{"Host", "evil.example:80"}}, 403, "Host header", ""},
        Refusal{"ForeignOrigin", "/api/frame", "{}", {{"Origin", "http://evil.example"}}, 403, "another site", ""},
        Refusal{"OversizedBody", "/api/frame", std::string(100 * 1024, ' '), {}, 413, "larger than 65536 bytes", ""},
        Refusal{"NoSuchFile", "/page/secret.txt", "", {}, 404, "not found", ""},
        Refusal{"NoFilesystemPaths", "/page/../../etc/passwd", "", {}, 404, "not found", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreviewApi, StaleFrameRequestsAreDropped) {
  const std::uint64_t base = NextSequence(4);
  const auto status = [](std::uint64_t sequence) {
    const httplib::Result result = Post("/api/frame", Frame(sequence));
    return result ? result->status : -1;
  };
  EXPECT_EQ(status(base), 200);
  EXPECT_EQ(status(base - 2), 409);  // older than one already taken
  EXPECT_EQ(status(base), 409);      // the same one again
  EXPECT_EQ(status(base + 1), 200);
  NextSequence();
}

// Two changes of "Color from Source" on two connections, the later one arriving first: the earlier
// is answered (superseded) but leaves the panel as the later one set it.
TEST_F(PreviewApi, PanelChangesApplyInThePagesOrderNotTheOrderTheyArrive) {
  const std::uint64_t later = NextSequence(2);
  const auto change = [](std::uint64_t sequence, const char* color_from_source, int changed) {
    return Post("/api/frame", {{"state", {{"controls", {{"7", {{"value", color_from_source}}}}}}},
                               {"changed", changed},
                               {"sequence", sequence}});
  };
  const httplib::Result off = change(later, "off", 7);
  ASSERT_TRUE(off);
  ASSERT_EQ(off->status, 200) << off->body;
  EXPECT_EQ(FrameReply(*off).summary["panel"]["9"]["disabled"], false);  // "Color" comes alive
  const httplib::Result on = change(later - 1, "on", 7);
  ASSERT_TRUE(on);
  EXPECT_EQ(on->status, 409) << on->body;
  // The next change, of no control: the panel is still the one "off" gave.
  const httplib::Result next = change(NextSequence(), "off", 0);
  ASSERT_TRUE(next);
  ASSERT_EQ(next->status, 200) << next->body;
  const json panel = FrameReply(*next).summary["panel"];
  EXPECT_EQ(panel["9"]["disabled"], false) << panel.dump();
  EXPECT_EQ(panel["8"]["disabled"], true) << panel.dump();
  SummaryOf(json::object(), 7);
}

// A page's own id, as the page is handed one when it opens (or reloads).
std::uint64_t OpenPage(const PreviewProcess& server) {
  const httplib::Result session = server.Client()->Get("/api/session");
  EXPECT_TRUE(session);
  if (!session) return 0;
  EXPECT_EQ(session->status, 200) << session->body;
  const json body = json::parse(session->body);
  EXPECT_TRUE(body.contains("page") && body["page"].is_number_unsigned()) << session->body;
  return body.value("page", std::uint64_t{0});
}

// A reloaded page is a new page: it numbers its changes from 1 again, and its first one is drawn,
// not taken for older than those of the page before it; the page before keeps its own order.
TEST_F(PreviewApi, AReloadedPageIsANewPage) {
  const std::uint64_t before = OpenPage(*server_);
  const auto status = [](std::uint64_t page, std::uint64_t sequence) {
    json request = Frame(sequence);
    request["page"] = page;
    const httplib::Result result = Post("/api/frame", request);
    return result ? result->status : -1;
  };
  EXPECT_EQ(status(before, 5), 200);
  const std::uint64_t reloaded = OpenPage(*server_);
  EXPECT_NE(reloaded, before);
  EXPECT_EQ(status(reloaded, 1), 200);
  EXPECT_EQ(status(before, 3), 409);
}

// Two pages on one server (the link opened twice), numbering their changes each on its own, the
// second far behind the first, take turns: every change of each is answered with its frame, and
// the panel it comes with is its own state's, also after a change of the other page that the
// effect saw last. Within a page, a change that arrives after a later one is still refused.
TEST_F(PreviewApi, TwoPagesTakingTurnsAreEachDrawn) {
  const std::uint64_t first = OpenPage(*server_);
  const std::uint64_t second = OpenPage(*server_);
  ASSERT_NE(first, second);
  // First page: "Color from Source" off ("Color" comes alive); second page: left on (its default).
  const auto change = [](std::uint64_t page, std::uint64_t sequence, const char* color_from_source, int radius,
                         int changed) {
    json controls = {{"3", {{"value", std::to_string(radius)}}}};
    if (color_from_source) controls["7"] = {{"value", color_from_source}};
    return Post("/api/frame",
                {{"page", page}, {"sequence", sequence}, {"changed", changed}, {"state", {{"controls", controls}}}});
  };
  const auto expect_drawn = [](const httplib::Result& result, int radius, bool color_disabled, const char* which) {
    ASSERT_TRUE(result) << which;
    ASSERT_EQ(result->status, 200) << which << ": " << result->body;
    const FrameReply reply(*result);
    EXPECT_EQ(reply.summary["values"]["3"], std::to_string(radius)) << which;
    EXPECT_EQ(reply.summary["panel"]["9"]["disabled"], color_disabled) << which << ": " << reply.summary["panel"];
    EXPECT_EQ(reply.summary["panel"]["8"]["disabled"], !color_disabled) << which << ": " << reply.summary["panel"];
    EXPECT_EQ(reply.pixels.size(), std::size_t{kWidth} * kHeight * 4) << which;
  };
  expect_drawn(change(first, 100, "off", 40, 7), 40, false, "first page, 100");
  for (int turn = 1; turn <= 3; ++turn) {
    // Each a change of Radius alone: the effect last saw the other page's "Color from Source".
    const int radius = 40 + turn;
    expect_drawn(change(second, turn, nullptr, radius, 3), radius, true, "second page");
    expect_drawn(change(first, 100 + turn, "off", radius, 3), radius, false, "first page");
  }
  // The first page's change 50, arriving after its 103 and saying "on": refused, and the panel
  // stays as the first page's newest state set it, with the second page's turns going on.
  const httplib::Result late = change(first, 50, "on", 40, 7);
  ASSERT_TRUE(late);
  EXPECT_EQ(late->status, 409) << late->body;
  expect_drawn(change(second, 4, nullptr, 44, 3), 44, true, "second page after the late change");
  expect_drawn(change(first, 104, "off", 45, 0), 45, false, "first page after its late change");
  SummaryOf(json::object(), 7);
}

// Many pages opened over a session (tabs opened and reloaded), one change each: all are drawn,
// and the first page, long forgotten by the bounded table of pages, is drawn again at its next.
TEST_F(PreviewApi, ManyPagesAreEachDrawn) {
  const std::uint64_t first = OpenPage(*server_);
  json request = Frame(7, true);
  request["page"] = first;
  const httplib::Result opened = Post("/api/frame", request);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->status, 200) << opened->body;
  for (int page = 0; page < 100; ++page) {
    json next = Frame(1, true);
    next["page"] = OpenPage(*server_);
    const httplib::Result result = Post("/api/frame", next);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << "page " << page << ": " << result->body;
  }
  request["sequence"] = 8;
  const httplib::Result again = Post("/api/frame", request);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200) << again->body;
}

// One request per change: the answer carries the state's summary, then the frame.
TEST_F(PreviewApi, FramesAreRgbaAtFullOrReducedResolutionAfterTheSummary) {
  const json state = {{"controls", {{"3", {{"value", "55"}}}}}};
  const httplib::Result full = Post("/api/frame", {{"state", state}, {"sequence", NextSequence()}});
  ASSERT_TRUE(full);
  ASSERT_EQ(full->status, 200);
  EXPECT_EQ(full->get_header_value("X-Frame-Width"), std::to_string(kWidth));
  const FrameReply reply(*full);
  EXPECT_EQ(reply.pixels.size(), std::size_t{kWidth} * kHeight * 4);
  EXPECT_NE(reply.summary["command"].get<std::string>().find("--set radius=55"), std::string::npos)
      << reply.summary.dump();
  EXPECT_EQ(reply.summary["values"]["3"], "55");
  EXPECT_TRUE(reply.summary["panel"].is_object()) << reply.summary.dump();
  const httplib::Result draft = Post("/api/frame", Frame(NextSequence(), true));
  ASSERT_TRUE(draft);
  ASSERT_EQ(draft->status, 200);
  // Half the size through the host's downsampling (the size rounded up).
  EXPECT_EQ(draft->get_header_value("X-Frame-Downsample"), "2");
  EXPECT_EQ(draft->get_header_value("X-Frame-Width"), std::to_string(kWidth / 2));
  EXPECT_EQ(FrameReply(*draft).pixels.size(), std::size_t{kWidth / 2} * (kHeight / 2) * 4);
}

// The page says how large it draws the layer; no more pixels than that are sent.
TEST_F(PreviewApi, FramesComeNoLargerThanTheView) {
  const json state = {{"controls", {{"3", {{"value", "63"}}}}}};
  const httplib::Result full = Post("/api/frame", {{"state", state}, {"sequence", NextSequence()}});
  ASSERT_TRUE(full);
  ASSERT_EQ(full->status, 200) << full->body;
  const std::string full_pixels = FrameReply(*full).pixels;
  ASSERT_EQ(full_pixels.size(), std::size_t{kWidth} * kHeight * 4);

  // 512 x 288 in a 200 x 120 view: 200 / 512 = 0.39 and 120 / 288 = 0.42, so the frame comes at
  // 120 / 288 (the larger, to cover the view both ways): ceil(512 x 120 / 288) = 214 by 120.
  const int sent_width = 214;
  const int sent_height = 120;
  const httplib::Result reduced =
      Post("/api/frame", {{"state", state}, {"sequence", NextSequence()}, {"view", {{"width", 200}, {"height", 120}}}});
  ASSERT_TRUE(reduced);
  ASSERT_EQ(reduced->status, 200) << reduced->body;
  EXPECT_EQ(reduced->get_header_value("X-Frame-Downsample"), "1");  // rendered in full
  EXPECT_EQ(reduced->get_header_value("X-Frame-Width"), std::to_string(sent_width));
  EXPECT_EQ(reduced->get_header_value("X-Frame-Height"), std::to_string(sent_height));
  const std::string reduced_pixels = FrameReply(*reduced).pixels;
  ASSERT_EQ(reduced_pixels.size(), std::size_t{sent_width} * sent_height * 4);
  // Each sent pixel is the box of the full frame it covers, from floor(i x 288 / 120) to the next
  // box (2 or 3 pixels each way): alpha the rounded mean, each colour the rounded mean weighted by
  // alpha (the frame's colour is straight), black where the box is clear.
  const auto byte = [](const std::string& pixels, std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(pixels[at]));
  };
  const auto box_start = [](int i, int side) { return std::min(side, i * 288 / 120); };
  std::size_t differing = 0;
  std::size_t partly_covered = 0;
  for (int y = 0; y < sent_height; ++y) {
    for (int x = 0; x < sent_width; ++x) {
      unsigned alpha_sum = 0;
      unsigned count = 0;
      unsigned weighted[3] = {0, 0, 0};
      for (int v = box_start(y, kHeight); v < box_start(y + 1, kHeight); ++v) {
        for (int u = box_start(x, kWidth); u < box_start(x + 1, kWidth); ++u) {
          const std::size_t at = ((std::size_t(v) * kWidth) + u) * 4;
          const unsigned alpha = byte(full_pixels, at + 3);
          alpha_sum += alpha;
          ++count;
          for (int c = 0; c < 3; ++c) weighted[c] += byte(full_pixels, at + c) * alpha;
        }
      }
      if (alpha_sum > 0 && alpha_sum < count * 255) ++partly_covered;
      const std::size_t sent = ((std::size_t(y) * sent_width) + x) * 4;
      for (int c = 0; c < 3; ++c) {
        const unsigned expected = alpha_sum == 0 ? 0 : (2 * weighted[c] + alpha_sum) / (2 * alpha_sum);
        if (byte(reduced_pixels, sent + c) != expected) ++differing;
      }
      if (byte(reduced_pixels, sent + 3) != (2 * alpha_sum + count) / (2 * count)) ++differing;
    }
  }
  EXPECT_EQ(differing, 0u);
  EXPECT_GT(partly_covered, 0u);  // the layer's soft alpha is in the frame, so the weighting is tried

  // The layer for the before view comes the same way.
  const httplib::Result before = server_->Client()->Get("/api/layer?frame=0&width=200&height=120");
  ASSERT_TRUE(before);
  ASSERT_EQ(before->status, 200) << before->body;
  EXPECT_EQ(before->get_header_value("X-Frame-Width"), std::to_string(sent_width));
  EXPECT_EQ(before->body.size(), std::size_t{sent_width} * sent_height * 4);

  // While the hand moves the host downsamples to fit the view: 512 / 100 needs 6 (86 x 48).
  const httplib::Result draft = Post(
      "/api/frame",
      {{"state", state}, {"sequence", NextSequence()}, {"draft", true}, {"view", {{"width", 100}, {"height", 60}}}});
  ASSERT_TRUE(draft);
  ASSERT_EQ(draft->status, 200) << draft->body;
  EXPECT_EQ(draft->get_header_value("X-Frame-Downsample"), "6");
  EXPECT_EQ(draft->get_header_value("X-Frame-Width"), "86");
  EXPECT_EQ(draft->get_header_value("X-Frame-Height"), "48");
  EXPECT_EQ(FrameReply(*draft).pixels.size(), std::size_t{86} * 48 * 4);
}

// Exposure is a display setting: the frame held for the same state is converted again, never
// rendered again; another state renders.
TEST_F(PreviewApi, ExposureConvertsTheHeldFrameWithoutRendering) {
  const json state = {{"depth", 32}, {"controls", {{"3", {{"value", "61.5"}}}}}};
  const auto frame = [&](double exposure, const json& which) {
    return Post("/api/frame", {{"state", which}, {"sequence", NextSequence()}, {"exposure", exposure}});
  };
  const httplib::Result plain = frame(0.0, state);
  const httplib::Result brighter = frame(1.0, state);
  ASSERT_TRUE(plain && brighter);
  ASSERT_EQ(plain->status, 200) << plain->body;
  ASSERT_EQ(brighter->status, 200) << brighter->body;
  EXPECT_EQ(plain->get_header_value("X-Frame-Source"), "rendered");
  EXPECT_EQ(brighter->get_header_value("X-Frame-Source"), "held");
  const std::string plain_pixels = FrameReply(*plain).pixels;
  const std::string brighter_pixels = FrameReply(*brighter).pixels;
  ASSERT_EQ(plain_pixels.size(), brighter_pixels.size());
  // One stop doubles each colour before rounding to 8 bits: 2c - 1 to 2c + 1 of the plain byte c,
  // clamped at 255; alpha is left as it was.
  std::size_t wrong = 0;
  std::size_t brightened = 0;
  for (std::size_t i = 0; i < plain_pixels.size(); ++i) {
    const int c = static_cast<unsigned char>(plain_pixels[i]);
    const int b = static_cast<unsigned char>(brighter_pixels[i]);
    if (i % 4 == 3) {
      if (b != c) ++wrong;
    } else if (b < std::min(255, 2 * c - 1) || b > std::min(255, 2 * c + 1)) {
      ++wrong;
    } else if (b > c) {
      ++brightened;
    }
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_GT(brightened, 0u);
  json other = state;
  other["controls"]["3"]["value"] = "62";
  const httplib::Result changed = frame(1.0, other);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->get_header_value("X-Frame-Source"), "rendered");
}

// The server knows its layer: a centre in percent of it is taken, as the command takes it for its input.
TEST_F(PreviewApi, CentreInPercentIsOfTheLayer) {
  const json summary = SummaryOf({{"controls", {{"2", {{"value", "50%,50%"}}}}}});
  EXPECT_EQ(summary["values"]["2"], "256,144");
  EXPECT_NE(summary["command"].get<std::string>().find("--set center=50%,50%"), std::string::npos) << summary.dump();
}

TEST_F(PreviewApi, PageAndModulesAreServedFromTheBinary) {
  auto client = server_->Client(false);
  const httplib::Result page = client->Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<script type=\"module\" src=\"/page/main.js\">"), std::string::npos);
  EXPECT_NE(page->get_header_value("Content-Security-Policy").find("default-src 'self'"), std::string::npos);
  for (const char* module :
       {"/page/main.js", "/page/api.js", "/page/panel.js", "/page/viewer.js", "/page/timeline.js"}) {
    const httplib::Result file = client->Get(module);
    ASSERT_TRUE(file) << module;
    EXPECT_EQ(file->status, 200) << module;
    EXPECT_EQ(file->get_header_value("Content-Type"), "text/javascript; charset=utf-8") << module;
  }
}

// The command's words, read as a POSIX shell reads single quotes.
std::vector<std::string> SplitShellWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\'') {
      const std::size_t end = line.find('\'', i + 1);
      word += line.substr(i + 1, end - i - 1);
      i = end;
      in_word = true;
    } else if (line[i] == '\\') {
      word += line[++i];
      in_word = true;
    } else if (line[i] == ' ') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += line[i];
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

// OpenEXR files carry the time they were written (the "capDate" attribute, added by the EXR
// writer itself): two writes of one frame differ there and nowhere else. PNG files carry none.
std::string WithoutWritingTime(std::string bytes) {
  // The attribute: its name, the type name "string", a 4-byte size, then the 19 characters of the time.
  const std::string header = std::string("capDate") + '\0' + "string" + '\0';
  const std::size_t at = bytes.find(header);
  if (at != std::string::npos && at + header.size() + 4 + 19 <= bytes.size()) {
    bytes.replace(at + header.size() + 4, 19, 19, '-');
  }
  return bytes;
}

struct SavedCase {
  const char* name;
  json state;
  const char* extension;
};

class PreviewSavedFrame : public PreviewApi, public ::testing::WithParamInterface<SavedCase> {};

TEST_P(PreviewSavedFrame, EqualsTheRenderOfTheCommandByteForByte) {
  const json state = GetParam().state;
  const std::string command = SummaryOf(state)["command"];
  const httplib::Result saved = Post("/api/save", {{"state", state}});
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 200) << saved->body;

  std::vector<std::string> words = SplitShellWords(command);
  ASSERT_GE(words.size(), 4u) << command;
  ASSERT_EQ(words[0], "lumivane");
  words.erase(words.begin());
  const std::string output = folder_->File(std::string(GetParam().name) + GetParam().extension);
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i] == "-o") words[i + 1] = output;
  }
  words.push_back("--quiet");
  const RunResult run = RunLumivane(words);
  ASSERT_EQ(run.exit_code, 0) << command << "\n" << run.err;
  EXPECT_TRUE(WithoutWritingTime(ReadBytes(output)) == WithoutWritingTime(saved->body)) << command;
}

INSTANTIATE_TEST_SUITE_P(
    States, PreviewSavedFrame,
    ::testing::Values(
        SavedCase{"Defaults", json::object(), ".png"},
        SavedCase{"KeysShutterAndTime",
                  {{"controls",
                    {{"2", {{"keys", {{{"frame", 0}, {"value", "100,50"}}, {{"frame", 10}, {"value", "400.5,250"}}}}}},
                     {"3", {{"value", "75.5"}}},
                     {"5", {{"value", "square"}}},
                     {"6", {{"keys", {{{"frame", 3}, {"value", "10"}}, {{"frame", 9}, {"value", "80"}}}}}},
                     {"10", {{"value", "screen"}}}}},
                   {"frame", 7},
                   {"fps", "29.97"},
                   {"shutter_angle", "180"},
                   {"shutter_phase", "-90"}},
                  ".png"},
        SavedCase{"FloatColourAndDepth",
                  {{"controls", {{"7", {{"value", "off"}}}, {"9", {{"value", "1.5,0.25,0"}}}}}, {"depth", 32}},
                  ".exr"},
        SavedCase{"SixteenBitDraftQuality", {{"depth", 16}, {"quality", "draft"}}, ".png"},
        SavedCase{"CentreInPercent", {{"controls", {{"2", {{"value", "50%,50%"}}}}}}, ".png"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PreviewServer, StopsCleanlyOnTheSignalAndExitsWithIt) {
  PreviewProcess server("");
  auto client = server.Client();
  const httplib::Result session = client->Get("/api/session");
  ASSERT_TRUE(session);
  EXPECT_EQ(session->status, 200);
  const int status = server.Stop(SIGINT);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
}

}  // namespace
}  // namespace lumivane::test

namespace lumivane::test {
namespace {

// A layer whose file name is not UTF-8 (Latin-1 bytes, as old footage on Linux has them): the page
// gets its session and frames, the name shown with U+FFFD for each byte that is not text, and the
// command handed back, run by a real shell, renders that very file.
TEST(PreviewNonUtf8Name, SessionWorksAndTheCommandRendersTheRealFile) {
  ScratchFolder folder;
  RawImage image{48, 32, 4, {}, true};
  for (int i = 0; i < 48 * 32; ++i)
    image.samples.insert(image.samples.end(), {250.0f, float(i % 48 * 5), 20.0f, 255.0f});
  const std::string name = "caf\xE9 \xFF'take.png";
  WriteRawImage(folder.File(name), image, SampleType::kUint8, true);
  PreviewProcess server(folder.File(name));
  auto client = server.Client();
  const httplib::Result session = client->Get("/api/session");
  ASSERT_TRUE(session);
  ASSERT_EQ(session->status, 200) << session->body;
  const json layer = json::parse(session->body)["layer"];
  EXPECT_EQ(layer["name"], folder.File("caf\xEF\xBF\xBD \xEF\xBF\xBD'take.png"));
  EXPECT_EQ(layer["width"], 48);

  const json state = {{"controls", {{"3", {{"value", "30"}}}}}};
  const httplib::Result answer =
      client->Post("/api/frame", json({{"state", state}, {"sequence", 1}}).dump(), "application/json");
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200) << answer->body;
  const std::string command = FrameReply(*answer).summary["command"];
  const httplib::Result saved = client->Post("/api/save", json({{"state", state}}).dump(), "application/json");
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 200) << saved->body;

  // The command as a user pastes it, in a folder of its own (it writes preview.png there).
  ASSERT_EQ(command.rfind("lumivane render ", 0), 0u) << command;
  const std::string run_folder = folder.File("run");
  ASSERT_EQ(mkdir(run_folder.c_str(), 0755), 0);
  const std::string script = "cd '" + run_folder + "' && '" LUMIVANE_EXECUTABLE "'" +
                             command.substr(std::string("lumivane").size()) + " --quiet";
  const RunResult run = RunProgram("bash", {"-c", script});
  if (run.exit_code == 127) GTEST_SKIP() << "skipped: bash is not installed";
  ASSERT_EQ(run.exit_code, 0) << command << "\n" << run.err;
  EXPECT_TRUE(ReadBytes(run_folder + "/preview.png") == saved->body) << command;
}

// An image sequence as the layer: each frame's layer is its own file, and the command handed back
// renders that file at that frame's time.
TEST(PreviewSequence, EachFrameIsItsOwnFileAndTheCommandRendersIt) {
  ScratchFolder folder;
  for (int frame = 11; frame <= 13; ++frame) {
    RawImage image{64, 36, 4, {}, true};
    for (int i = 0; i < 64 * 36; ++i) {
      const bool lit = i % 64 == (frame - 10) * 16;  // a bright column that moves with the frame
      image.samples.insert(image.samples.end(), {255.0f, lit ? 255.0f : 0.0f, 40.0f, lit ? 255.0f : 30.0f});
    }
    WriteRawImage(folder.File("plate.00" + std::to_string(frame) + ".png"), image, SampleType::kUint8, true);
  }
  PreviewProcess server(folder.File("plate.####.png"));
  auto client = server.Client();
  const httplib::Result session = client->Get("/api/session");
  ASSERT_TRUE(session);
  ASSERT_EQ(session->status, 200) << session->body;
  const json layer = json::parse(session->body)["layer"];
  EXPECT_EQ(layer["frames"]["first"], 11);
  EXPECT_EQ(layer["frames"]["last"], 13);

  // The layers of two frames differ: each is its own file.
  const httplib::Result layer12 = client->Get("/api/layer?frame=12");
  const httplib::Result layer13 = client->Get("/api/layer?frame=13");
  ASSERT_TRUE(layer12 && layer13);
  EXPECT_EQ(layer12->status, 200);
  EXPECT_NE(layer12->body, layer13->body);

  const json state = {{"frame", 12}, {"controls", {{"3", {{"value", "70"}}}}}};
  const httplib::Result answer =
      client->Post("/api/frame", json({{"state", state}, {"sequence", 1}}).dump(), "application/json");
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200) << answer->body;
  const json summary = FrameReply(*answer).summary;
  const std::string command = summary["command"];
  std::vector<std::string> words = SplitShellWords(command);
  const auto time = std::find(words.begin(), words.end(), "--time");
  ASSERT_NE(time, words.end()) << command;
  EXPECT_EQ(*std::next(time), "0.5") << command;  // frame 12 at 24 frames a second
  const httplib::Result saved = client->Post("/api/save", json({{"state", state}}).dump(), "application/json");
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 200) << saved->body;
  words.erase(words.begin());
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i] == "-o") words[i + 1] = folder.File("rendered.png");
  }
  words.push_back("--quiet");
  const RunResult run = RunLumivane(words);
  ASSERT_EQ(run.exit_code, 0) << command << "\n" << run.err;
  EXPECT_TRUE(ReadBytes(folder.File("rendered.png")) == saved->body) << command;

  // A frame beyond the files on disk is refused with the sequence's range.
  const json outside = {{"state", {{"frame", 20}}}, {"sequence", 2}};
  const httplib::Result refused = client->Post("/api/frame", outside.dump(), "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 422);
  EXPECT_NE(refused->body.find("outside the sequence's frames 11 to 13"), std::string::npos) << refused->body;
}

}  // namespace
}  // namespace lumivane::test
