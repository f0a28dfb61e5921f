#pragma once
// How a worker has a step run on the view's thread. A step handed over runs
// after every step the worker handed over before it, in that order. With
// run() the worker waits until the step has run; with post() it goes on at
// once, so a busy view thread never holds the gauge. A step is not run once
// the worker has been asked to stop (also one still waiting to run then), and
// a wait under way ends at the stop request, so a stopped worker changes
// nothing on the screen and Cancel never waits for a worker that waits for
// the window. Each worker has a hand-over of its own, shared with the steps
// it has handed over.

#include <functional>
#include <utility>

namespace korsi {

class StoppableWorker;

class HandOver {
 public:
  virtual ~HandOver() = default;

  // Runs step on the view's thread and returns when it has run: true. False,
  // without running it, when worker has been (or, during the wait, is) asked
  // to stop.
  virtual bool run(const StoppableWorker& worker, std::function<void()> step) = 0;
  // Has step run on the view's thread and returns without waiting for it:
  // true. False, and the step never runs, when worker has been asked to
  // stop; a step still waiting when the stop is requested never runs.
  virtual bool post(const StoppableWorker& worker, std::function<void()> step) = 0;
  // Ends every wait under way; called when a worker is asked to stop.
  virtual void wake() noexcept = 0;
};

// Runs each step at once on the worker's own thread: for views that may be
// used from any thread (tests, a terminal).
class DirectHandOver final : public HandOver {
 public:
  bool run(const StoppableWorker& worker, std::function<void()> step) override;
  bool post(const StoppableWorker& worker, std::function<void()> step) override { return run(worker, std::move(step)); }
  void wake() noexcept override {}
};

}  // namespace korsi
