#include "cli/preview/PreviewServer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <optional>

#include "cli/CliError.h"
#include "cli/FramePattern.h"
#include "cli/RenderSetup.h"
#include "cli/TextParsing.h"
#include "cli/preview/DisplayPixels.h"
#include "cli/preview/EmbeddedPage.h"
#include "cli/preview/NewestOnlyRenderer.h"
#include "cli/preview/PanelSession.h"
#include "cli/preview/PreviewLayer.h"
#include "cli/preview/PreviewRender.h"
#include "cli/preview/PreviewState.h"
#include "cli/preview/RenderCommandLine.h"
#include "cli/preview/RequestGuard.h"
#include "cli/preview/ViewSize.h"
#include "standalone/render/Downsample.h"

namespace lumivane::cli::preview {
namespace {

using nlohmann::json;

// A state is a few kilobytes; anything far larger is not from the page.
constexpr std::size_t kMaxBodyBytes = 64 * 1024;
constexpr const char* kTokenHeader = "X-Lumivane-Token";

// JSON text for the page. A file name on Linux may hold bytes that are not UTF-8, which JSON cannot
// carry: each such sequence is shown as U+FFFD (the command line handed back names the file
// exactly all the same, in escapes of its own).
std::string JsonText(const json& body) { return body.dump(-1, ' ', false, json::error_handler_t::replace); }

void SendJson(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(JsonText(body), "application/json");
}

void SendError(httplib::Response& res, int status, const std::string& message, const std::string& field = "") {
  json body = {{"error", message}};
  if (!field.empty()) body["field"] = field;
  SendJson(res, status, body);
}

// The page's view ({"width": W, "height": H}, the device pixels it draws the whole layer in), or
// unknown when the request gives none.
ViewSize ViewOf(const json& request) {
  const auto view = request.find("view");
  if (view == request.end() || view->is_null()) return {};
  const auto side = [&](const char* key) -> A_long {
    const auto found = view->find(key);
    if (!view->is_object() || found == view->end() || !found->is_number_integer() || *found < 1 || *found > 65535) {
      throw FieldError("view", "the view is {\"width\": N, \"height\": N} in pixels, each 1 to 65535");
    }
    return found->get<A_long>();
  };
  return ViewSize{side("width"), side("height")};
}

// What determines the pixels of a preview frame: the command line's arguments (the full-resolution
// frame) and the downsampling. Two requests with the same key get the same frame.
std::string FrameKey(const RenderOptions& options) {
  std::string key = std::to_string(options.downsample);
  for (const std::string& argument : RenderArguments(options)) key += '\0' + argument;
  return key;
}

// The body goes out from the buffers it was made in, without a copy: `prefix` (may be empty), then
// `pixels`.
void SendPixels(httplib::Response& res, std::string prefix, std::shared_ptr<const std::string> pixels) {
  const std::size_t length = prefix.size() + pixels->size();
  res.set_content_provider(
      length, "application/octet-stream",
      [prefix = std::move(prefix), pixels](std::size_t offset, std::size_t size, httplib::DataSink& sink) {
        if (offset < prefix.size()) {
          return sink.write(prefix.data() + offset, std::min(size, prefix.size() - offset));
        }
        return sink.write(pixels->data() + (offset - prefix.size()), size);
      });
}

// Milliseconds since `start`, for the Server-Timing header the page's benchmark reads.
double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

struct PreviewServer::Impl {
  Impl(PF_EffectEntryFunc effect, std::string input)
      : entry(effect),
        layer(std::move(input)),
        panel(effect, layer.width(), layer.height()),
        token(NewSessionToken()) {}

  PF_EffectEntryFunc entry;
  PreviewLayer layer;
  PanelSession panel;
  std::string token;
  // The viewer's frame, only ever touched by the renderer's one worker: reused while its size and
  // depth stay, and kept with the key of what it shows, so that a request for the same frame (a
  // change of exposure or of the view) is converted again without rendering.
  standalone::HostWorld viewer_frame;
  std::string viewer_frame_key;
  NewestOnlyRenderer renderer;
  // Pages handed an id so far: each page (a second tab, or the same one reloaded) orders its own
  // changes, numbered from 1.
  std::atomic<std::uint64_t> pages_opened{0};
  httplib::Server server;
  int port = 0;

  standalone::PixelDepth DepthOf(const RenderOptions& options) const {
    return RenderDepthFor(options, layer.natural_depth());
  }

  RenderOptions OptionsOf(const json& state) {
    return RenderOptionsFor(ParsePreviewState(state), layer.input(), panel.defaults(), layer.natural_depth(),
                            LayerSize{layer.width(), layer.height()}, layer.frames().has_value());
  }

  // The state's summary, with the panel as it stood after the state's change.
  json Summary(const RenderOptions& options, json panel_state) const {
    return {{"command", RenderCommandLine(options)},
            {"output", options.output},
            {"values", ValuesAt(options, panel.defaults(), DepthOf(options), LayerSize{layer.width(), layer.height()})},
            {"panel", std::move(panel_state)}};
  }

  // The page a change comes from: an id `/api/session` handed out, or 0 for a client that gives
  // none (it numbers its changes as one page of its own).
  std::uint64_t PageOf(const json& request) const {
    const auto page = request.find("page");
    if (page == request.end()) return 0;
    const std::uint64_t opened = pages_opened.load();
    if (!page->is_number_unsigned() || *page < 1 || *page > opened) {
      throw FieldError("page", "unknown page " + page->dump() + ": reload the page for a new session");
    }
    return page->get<std::uint64_t>();
  }

  bool AllowedOrigin(const httplib::Request& req) const {
    if (!req.has_header("Origin")) return true;
    const std::string origin = req.get_header_value("Origin");
    const std::string prefix = "http://";
    return origin.rfind(prefix, 0) == 0 && IsLoopbackHost(origin.substr(prefix.size()), port);
  }

  // Every API handler: the token first, then errors turned into statuses and messages.
  httplib::Server::Handler Api(std::function<void(const httplib::Request&, httplib::Response&)> handler) {
    return [this, handler](const httplib::Request& req, httplib::Response& res) {
      if (!TokenMatches(req.get_header_value(kTokenHeader), token)) {
        SendError(res, 403, "missing or wrong session token: open the address the command printed");
        return;
      }
      try {
        handler(req, res);
      } catch (const FieldError& error) {
        SendError(res, 422, error.what(), error.field());
      } catch (const CliError& error) {
        // A value or an input the user can change is theirs to fix; the rest is the server's.
        const bool theirs = error.kind() == ErrorKind::kArguments || error.kind() == ErrorKind::kInput;
        SendError(res, theirs ? 422 : 500, error.what());
      } catch (const json::exception& error) {
        SendError(res, 400, std::string("malformed request: ") + error.what());
      } catch (const std::bad_alloc&) {
        SendError(res, 500, "out of memory");
      } catch (const std::exception& error) {
        SendError(res, 500, std::string("internal error: ") + error.what());
      }
    };
  }

  void Routes() {
    server.set_payload_max_length(kMaxBodyBytes);
    // A response goes out as headers and then the body: without this, Nagle's algorithm holds the
    // body until the headers are acknowledged, and the delayed acknowledgement adds tens of ms.
    server.set_tcp_nodelay(true);
    // Stop() waits for every connection's thread, and this library lets a kept-alive connection go
    // only when its keep-alive time is up: with the page open, Ctrl-C took the default 5 s. With
    // 1 s it takes a second at most; a change after a longer pause opens a new connection, which
    // costs about a millisecond on the loopback.
    server.set_keep_alive_timeout(1);
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      res.set_header("Cache-Control", "no-store");
      res.set_header("X-Content-Type-Options", "nosniff");
      res.set_header("Referrer-Policy", "no-referrer");
      if (!IsLoopbackHost(req.get_header_value("Host"), port)) {
        SendError(res, 403, "refused: the Host header must be 127.0.0.1 or localhost");
        return httplib::Server::HandlerResponse::Handled;
      }
      if (!AllowedOrigin(req)) {
        SendError(res, 403, "refused: requests from another site");
        return httplib::Server::HandlerResponse::Handled;
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
      if (!res.body.empty()) return;
      if (res.status == 413) {
        SendError(res, 413, "request body larger than " + std::to_string(kMaxBodyBytes) + " bytes");
      } else if (res.status == 404) {
        SendError(res, 404, "not found");
      } else {
        SendError(res, res.status, "request refused");
      }
    });

    const auto serve_file = [](const std::string& name, httplib::Response& res) {
      const EmbeddedFile* file = FindEmbeddedFile(name);
      if (file == nullptr) {
        SendError(res, 404, "not found");
        return;
      }
      res.set_header("Content-Security-Policy",
                     "default-src 'self'; img-src 'self' blob: data:; connect-src 'self'; object-src 'none'; "
                     "base-uri 'none'; frame-ancestors 'none'");
      res.set_content(std::string(file->bytes), std::string(file->content_type).c_str());
    };
    server.Get("/", [serve_file](const httplib::Request&, httplib::Response& res) { serve_file("index.html", res); });
    server.Get(R"(/page/([a-z]+\.(?:js|css|html)))",
               [serve_file](const httplib::Request& req, httplib::Response& res) { serve_file(req.matches[1], res); });

    server.Get("/api/session", Api([this](const httplib::Request&, httplib::Response& res) {
                 const RenderOptions options = OptionsOf(json::object());
                 json body = Summary(options, panel.PanelState());
                 body["controls"] = panel.Describe();
                 body["layer"] = {{"name", layer.input().empty() ? "test card" : layer.input()},
                                  {"width", layer.width()},
                                  {"height", layer.height()},
                                  {"depth", static_cast<int>(layer.natural_depth())}};
                 if (layer.frames())
                   body["layer"]["frames"] = {{"first", layer.frames()->first}, {"last", layer.frames()->last}};
                 body["draft_downsample"] = DraftDownsample(layer.width(), layer.height(), ViewSize{});
                 // The page's own id, sent with each of its changes.
                 body["page"] = ++pages_opened;
                 SendJson(res, 200, body);
               }));

    // One request per change of the page: the state is checked (a refused value: 422 with its
    // field), the panel updated after a change of control `changed` (the effect's own rules,
    // through the panel-update command), and the frame rendered, or 409 when a newer request
    // of the same page replaced it (the changes of different pages are taken as they arrive). The
    // answer's body is the state's summary as JSON (the command line, the values at its time, the
    // panel; X-Summary-Bytes long), then the frame as 8-bit RGBA rows. With the
    // page's view, the frame comes no larger than the view needs: a frame rendered in full is
    // averaged down to the view's size, and one rendered while the hand moves is downsampled by
    // the host to fit the view.
    server.Post("/api/frame", Api([this](const httplib::Request& req, httplib::Response& res) {
                  const auto start = std::chrono::steady_clock::now();
                  const json request = json::parse(req.body);
                  RenderOptions options = OptionsOf(request.value("state", json::object()));
                  const bool draft = request.value("draft", false);
                  const double exposure = request.value("exposure", 0.0);
                  if (!(std::fabs(exposure) <= 20)) throw FieldError("exposure", "the exposure is -20 to 20 stops");
                  const ViewSize view = ViewOf(request);
                  const std::uint64_t page = PageOf(request);
                  const std::uint64_t sequence = request.at("sequence").get<std::uint64_t>();
                  // Every change reaches the panel in its page's order, also one whose frame a newer
                  // request replaces; one older than a change already taken from its page does not.
                  std::optional<json> panel_state =
                      panel.ControlChanged(page, sequence, request.value("changed", 0), options, DepthOf(options));
                  if (!panel_state) {
                    SendError(res, 409, "superseded by a newer request");
                    return;
                  }
                  std::string summary = JsonText(Summary(options, std::move(*panel_state)));
                  options.downsample = draft ? DraftDownsample(layer.width(), layer.height(), view) : 1;
                  const std::string key = FrameKey(options);
                  A_long width = 0;
                  A_long height = 0;
                  bool rendered = false;
                  NewestOnlyRenderer::Outcome outcome = renderer.Render(page, sequence, [&] {
                    if (key != viewer_frame_key) {
                      viewer_frame_key.clear();  // a render that throws leaves no frame to reuse
                      RenderPreviewFrame(entry, options, layer, &viewer_frame);
                      viewer_frame_key = key;
                      rendered = true;
                    }
                    const PF_RationalScale scale = DisplayScale(viewer_frame.width(), viewer_frame.height(), view);
                    width = standalone::DownsampledSize(viewer_frame.width(), scale);
                    height = standalone::DownsampledSize(viewer_frame.height(), scale);
                    return DisplayPixels(viewer_frame, exposure, scale);
                  });
                  switch (outcome.result) {
                    case NewestOnlyRenderer::Result::kSuperseded:
                      SendError(res, 409, "superseded by a newer request");
                      return;
                    case NewestOnlyRenderer::Result::kFailed:
                      SendError(res, 422, outcome.error);
                      return;
                    case NewestOnlyRenderer::Result::kDone:
                      break;
                  }
                  res.set_header("X-Frame-Width", std::to_string(width));
                  res.set_header("X-Frame-Height", std::to_string(height));
                  res.set_header("X-Frame-Sequence", std::to_string(sequence));
                  res.set_header("X-Frame-Downsample", std::to_string(options.downsample));
                  // "held": the frame already rendered for this state, converted again (exposure, view).
                  res.set_header("X-Frame-Source", rendered ? "rendered" : "held");
                  res.set_header("X-Summary-Bytes", std::to_string(summary.size()));
                  res.set_header("Server-Timing", "frame;dur=" + std::to_string(MillisecondsSince(start)));
                  SendPixels(res, std::move(summary), std::make_shared<const std::string>(std::move(outcome.body)));
                }));

    // The layer itself at a frame (?frame=N; a sequence's layer changes with it), for the before
    // view; with &width=W&height=H, the page's view, no larger than that needs, as frames are.
    server.Get(
        "/api/layer", Api([this](const httplib::Request& req, httplib::Response& res) {
          const std::int64_t frame =
              req.has_param("frame") ? ParseInteger(req.get_param_value("frame"), "the frame", 0, kMaxFrameNumber) : 0;
          ViewSize view;
          if (req.has_param("width") || req.has_param("height")) {
            view.width = static_cast<A_long>(ParseInteger(req.get_param_value("width"), "the view's width", 1, 65535));
            view.height =
                static_cast<A_long>(ParseInteger(req.get_param_value("height"), "the view's height", 1, 65535));
          }
          const std::shared_ptr<const standalone::HostWorld> world = layer.At(frame, layer.natural_depth());
          const PF_RationalScale scale = DisplayScale(world->width(), world->height(), view);
          res.set_header("X-Frame-Width", std::to_string(standalone::DownsampledSize(world->width(), scale)));
          res.set_header("X-Frame-Height", std::to_string(standalone::DownsampledSize(world->height(), scale)));
          SendPixels(res, "", std::make_shared<const std::string>(DisplayPixels(*world, 0.0, scale)));
        }));

    // The full-resolution frame as the file `lumivane render` writes for the same state.
    server.Post("/api/save", Api([this](const httplib::Request& req, httplib::Response& res) {
                  const json request = json::parse(req.body);
                  const RenderOptions options = OptionsOf(request.value("state", json::object()));
                  standalone::HostWorld frame;
                  RenderPreviewFrame(entry, options, layer, &frame);
                  const bool exr = options.output.ends_with(".exr");
                  res.set_header("Content-Disposition", "attachment; filename=\"" + options.output + "\"");
                  res.set_content(FrameFileBytes(frame, options, DepthOf(options), layer),
                                  exr ? "image/x-exr" : "image/png");
                }));
  }
};

PreviewServer::PreviewServer(PF_EffectEntryFunc entry, std::string input)
    : impl_(std::make_unique<Impl>(entry, std::move(input))) {
  impl_->Routes();
}

PreviewServer::~PreviewServer() = default;

int PreviewServer::Bind(int port) {
  if (port < 0 || port > 65535) throw CliError("--port " + std::to_string(port) + " is outside the range 0 to 65535");
  const int bound = port == 0 ? impl_->server.bind_to_any_port("127.0.0.1")
                              : (impl_->server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) throw CliError("cannot listen on 127.0.0.1 port " + std::to_string(port) + " (in use?)");
  impl_->port = bound;
  return bound;
}

void PreviewServer::Serve() { impl_->server.listen_after_bind(); }

void PreviewServer::Stop() { impl_->server.stop(); }

std::string PreviewServer::Address() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + "/?token=" + impl_->token;
}

}  // namespace lumivane::cli::preview
