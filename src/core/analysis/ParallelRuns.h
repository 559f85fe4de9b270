#pragma once
// The thread pool of parallel runs (scan points, fitness evaluations): items
// taken in order by the threads; each thread works with its own context.
#include <functional>

namespace zymo {

// The number of threads to use: `requested`, or all cores for 0.
int ThreadsFor(int requested);

// Runs work(worker, item) for every item in 0 .. count - 1 on up to `threads`
// threads; worker 0 is the calling thread, so a worker's context can be chosen
// by its number. Once `work` returns false no further item starts. An
// exception of `work` stops the others and is rethrown after all have ended.
void RunInParallel(int count, int threads, const std::function<bool(int worker, int item)>& work);

}  // namespace zymo
