#include "cli/pipeline/RenderPipeline.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "standalone/parallel/ParallelFor.h"

namespace lumivane::cli {
namespace {

using standalone::HostWorld;

// What the three stages share, under one mutex: a frame's progress is a handful of events, so
// one lock and one condition variable cost nothing next to reading, rendering or writing it.
class PipelineState {
 public:
  PipelineState(std::size_t frame_count, int read_ahead, int output_worlds)
      : frame_count_(frame_count),
        read_ahead_(static_cast<std::size_t>(read_ahead)),
        output_worlds_(output_worlds),
        layers_(frame_count),
        layer_ready_(frame_count, false),
        rendered_(frame_count, false),
        first_error_(frame_count) {}

  // --- readers ---

  // The next frame to read, once it lies within read_ahead of the render; nothing when done.
  std::optional<std::size_t> ClaimRead() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
      return render_over_ || next_read_ >= frame_count_ || next_read_ + 1 < render_index_ + read_ahead_;
    });
    if (render_over_ || next_read_ >= frame_count_ || next_read_ > first_error_) return std::nullopt;
    return next_read_++;
  }
  // Frame `index`'s turn to start its read: every frame before it has started (frames are
  // claimed in plan order, and each claimed frame starts, or fails, and ends its turn).
  void WaitReadTurn(std::size_t index) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return read_turn_ == index; });
  }
  void EndReadTurn(std::size_t index) {
    {
      std::lock_guard lock(mutex_);
      read_turn_ = index + 1;
    }
    changed_.notify_all();
  }
  void LayerRead(std::size_t index, std::shared_ptr<const HostWorld> layer) {
    {
      std::lock_guard lock(mutex_);
      layers_[index] = std::move(layer);
      layer_ready_[index] = true;
    }
    changed_.notify_all();
  }

  // --- the render ---

  // The next frame to render, in plan order; nothing when all are claimed or a failure stops the render.
  std::optional<std::size_t> ClaimRender() {
    std::optional<std::size_t> index;
    {
      std::lock_guard lock(mutex_);
      if (render_index_ >= frame_count_ || first_error_ <= render_index_) return std::nullopt;
      index = render_index_++;
    }
    changed_.notify_all();  // the readers' window moved
    return index;
  }
  // The layer of frame `index` once read, or nothing when a failure at or before it stops the render.
  std::shared_ptr<const HostWorld> TakeLayer(std::size_t index) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return layer_ready_[index] || first_error_ <= index; });
    if (first_error_ <= index) return nullptr;
    return std::move(layers_[index]);
  }
  // A world to render into: one the writers gave back, or a new one while fewer than the limit exist.
  // Only frames within the limit of the earliest frame not yet rendered get one: the writers hold
  // a frame until every frame before it has rendered, so if later frames took every world, the
  // earliest would wait for a world that only its own render could free.
  std::optional<HostWorld> TakeOutputWorld(std::size_t index) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
      const bool within = index < rendered_below_ + static_cast<std::size_t>(output_worlds_);
      return (within && (!free_worlds_.empty() || worlds_made_ < output_worlds_)) || first_error_ < index;
    });
    if (first_error_ < index) return std::nullopt;
    if (free_worlds_.empty()) {
      ++worlds_made_;
      return HostWorld();
    }
    HostWorld world = std::move(free_worlds_.back());
    free_worlds_.pop_back();
    return world;
  }
  void Rendered(std::size_t index, HostWorld world) {
    {
      std::lock_guard lock(mutex_);
      to_write_.emplace_back(index, std::move(world));
      rendered_[index] = true;
      while (rendered_below_ < frame_count_ && rendered_[rendered_below_]) ++rendered_below_;
    }
    changed_.notify_all();
  }
  void RenderOver() {
    {
      std::lock_guard lock(mutex_);
      render_over_ = true;
    }
    changed_.notify_all();
  }

  // --- writers ---

  // The next rendered frame to write, once every frame before it has rendered: a failure stops
  // the render with the frames before it written and none after it, whichever render finished
  // first. Nothing once the render is over and all are taken; frames after a failure are handed
  // back unwritten.
  std::optional<std::pair<std::size_t, HostWorld>> ClaimWrite() {
    std::unique_lock lock(mutex_);
    for (;;) {
      for (auto it = to_write_.begin(); it != to_write_.end();) {
        if (it->first < first_error_) {
          ++it;
          continue;
        }
        free_worlds_.push_back(std::move(it->second));
        it = to_write_.erase(it);
        changed_.notify_all();
      }
      // The earliest frame first: renders finish in any order, and a sink with one writer then
      // still gets the frames in plan order.
      const auto ready = std::min_element(to_write_.begin(), to_write_.end(),
                                          [](const auto& a, const auto& b) { return a.first < b.first; });
      if (ready != to_write_.end() && ready->first < rendered_below_) {
        std::pair<std::size_t, HostWorld> next = std::move(*ready);
        to_write_.erase(ready);
        return next;
      }
      if (render_over_ && to_write_.empty()) return std::nullopt;
      changed_.wait(lock);
    }
  }
  // The frame's world comes back for the next render, counted when it was written.
  void Done(HostWorld world, std::optional<std::uint64_t> bytes_written) {
    {
      std::lock_guard lock(mutex_);
      if (bytes_written) {
        ++totals_.frames_written;
        totals_.bytes_written += *bytes_written;
        totals_.width = world.width();
        totals_.height = world.height();
      }
      free_worlds_.push_back(std::move(world));
    }
    changed_.notify_all();
  }

  // --- failures ---

  // Keeps the failure of the earliest frame.
  void Failed(std::size_t index, std::exception_ptr error) {
    {
      std::lock_guard lock(mutex_);
      if (index < first_error_) {
        first_error_ = index;
        error_ = std::move(error);
      }
      if (index < layer_ready_.size()) layer_ready_[index] = true;
    }
    changed_.notify_all();
  }
  std::exception_ptr error() {
    std::lock_guard lock(mutex_);
    return error_;
  }
  PipelineTotals totals() {
    std::lock_guard lock(mutex_);
    return totals_;
  }

 private:
  const std::size_t frame_count_;
  const std::size_t read_ahead_;
  const int output_worlds_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::shared_ptr<const HostWorld>> layers_;
  std::vector<bool> layer_ready_;
  std::size_t next_read_ = 0;
  std::size_t read_turn_ = 0;  // the frame whose read starts next
  std::size_t render_index_ = 0;
  bool render_over_ = false;
  std::vector<HostWorld> free_worlds_;
  int worlds_made_ = 0;
  std::deque<std::pair<std::size_t, HostWorld>> to_write_;
  std::vector<bool> rendered_;
  std::size_t rendered_below_ = 0;  // every frame before this one has rendered
  std::size_t first_error_;
  std::exception_ptr error_;
  PipelineTotals totals_;
};

// Threads that are joined however the scope is left.
class JoinedThreads {
 public:
  ~JoinedThreads() {
    for (std::thread& thread : threads_) thread.join();
  }
  template <class Body>
  void Start(int count, const Body& body) {
    for (int i = 0; i < count; ++i) threads_.emplace_back(body);
  }

 private:
  std::vector<std::thread> threads_;
};

}  // namespace

// Frames in flight (layers read ahead and frames being written) are held within this, or to the
// fewest that still overlap reading, rendering and writing: three.
constexpr std::uint64_t kFramesInFlightBytes = std::uint64_t{384} << 20;

PipelineLimits PipelineLimitsFor(int threads, std::uint64_t frame_bytes) {
  const int cores = threads > 0 ? threads : standalone::HardwareThreads();
  const int frames = static_cast<int>(
      std::clamp<std::uint64_t>(kFramesInFlightBytes / std::max<std::uint64_t>(frame_bytes, 1), 3, 64));
  PipelineLimits limits;
  limits.read_ahead = std::clamp(std::min(cores, frames / 3), 1, 4);
  limits.parallel_writes = std::clamp(std::min(cores / 2, frames - limits.read_ahead - 1), 1, 8);
  return limits;
}

// A pipeline frees band buffers of a few megabytes on threads other than those that allocate
// them. The allocator's default raises its threshold for returning such blocks to the system to
// the largest freed, and then keeps them in per-thread arenas: a 1080p float EXR shot peaked at
// 1.4 GB instead of 0.65 GB. A fixed threshold returns every block of a megabyte or more.
void ReturnLargeBlocksToTheSystem() {
  static std::once_flag once;
  std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, 1 << 20); });
}

PipelineTotals RunPipeline(const std::vector<OutputFrame>& frames, LayerSource& source, standalone::PixelDepth depth,
                           const RenderStage& render, FrameSink& sink, const PipelineLimits& limits,
                           const std::function<void(const OutputFrame&)>& written) {
  if (frames.empty()) return {};
  ReturnLargeBlocksToTheSystem();
  const int read_ahead = std::max(1, limits.read_ahead);
  const int readers = std::min({read_ahead, std::max(1, source.ParallelReads()), static_cast<int>(frames.size())});
  const int writers = std::min(
      {std::max(1, limits.parallel_writes), std::max(1, sink.ParallelWrites()), static_cast<int>(frames.size())});
  // Frames come out of several renders in any order; the writers take them in plan order.
  const int render_workers = std::clamp(limits.parallel_renders, 1, static_cast<int>(frames.size()));
  PipelineState state(frames.size(), read_ahead, writers + render_workers);
  std::mutex written_mutex;
  {
    JoinedThreads threads;
    // The render ends (and so do the readers and writers) however this scope is left.
    struct EndRender {
      PipelineState& state;
      ~EndRender() { state.RenderOver(); }
    } end_render{state};
    // Reads start in plan order, one at a time; they finish on as many readers at once.
    threads.Start(readers, [&] {
      while (const std::optional<std::size_t> index = state.ClaimRead()) {
        try {
          LayerSource::FinishLayer finish;
          {
            state.WaitReadTurn(*index);
            struct EndTurn {
              PipelineState& state;
              std::size_t index;
              ~EndTurn() { state.EndReadTurn(index); }
            } end_turn{state, *index};
            finish = source.StartLayer(frames[*index], depth);
          }
          state.LayerRead(*index, finish());
        } catch (...) {
          state.Failed(*index, std::current_exception());
        }
      }
    });
    threads.Start(writers, [&] {
      while (std::optional<std::pair<std::size_t, HostWorld>> job = state.ClaimWrite()) {
        const OutputFrame& frame = frames[job->first];
        try {
          const std::uint64_t bytes = sink.Write(frame, job->second);
          {
            std::lock_guard lock(written_mutex);
            if (written) written(frame);
          }
          state.Done(std::move(job->second), bytes);
        } catch (...) {
          state.Failed(job->first, std::current_exception());
          state.Done(std::move(job->second), std::nullopt);
        }
      }
    });
    // Each render runs on every core; a second one at once keeps the cores busy while the first
    // waits for its last blocks, or for a core that another process holds.
    JoinedThreads renders;
    renders.Start(render_workers, [&] {
      while (const std::optional<std::size_t> index = state.ClaimRender()) {
        std::shared_ptr<const HostWorld> layer = state.TakeLayer(*index);
        if (!layer) return;
        std::optional<HostWorld> out = state.TakeOutputWorld(*index);
        if (!out) return;
        try {
          render(frames[*index], *layer, *out);
        } catch (...) {
          state.Failed(*index, std::current_exception());
          return;
        }
        // The layer's memory goes before the frame is queued, so at most read_ahead layers are held.
        layer.reset();
        state.Rendered(*index, std::move(*out));
      }
    });
  }
  if (std::exception_ptr error = state.error()) std::rethrow_exception(error);
  return state.totals();
}

}  // namespace lumivane::cli
