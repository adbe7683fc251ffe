// The pool that formats pieces beside the run: tasks are taken back in the
// order they were handed out, whether a worker ran them or the taker does.
#include "work/work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

struct Job {
  work::Task task;
  int number = 0;
  std::string result;
  std::atomic<int>* runs = nullptr;
};

void RunJob(void* context) {
  Job& job = *static_cast<Job*>(context);
  job.result = "job " + std::to_string(job.number);
  if (job.runs != nullptr) ++*job.runs;
}

// Hands out `count` jobs on a pool of `workers` and takes them back in
// order; returns what the taker saw, in the order it took them.
std::string HandOutAndTake(int workers, int count, std::atomic<int>& runs) {
  work::Pool pool;
  work::Start(pool, workers);
  std::vector<Job> jobs(static_cast<size_t>(count));
  std::string seen;
  for (int i = 0; i < count; ++i) {
    Job& job = jobs[static_cast<size_t>(i)];
    job.number = i;
    job.runs = &runs;
    job.task.run = RunJob;
    job.task.context = &job;
    work::HandOut(pool, job.task);
  }
  for (Job& job : jobs) {
    work::Take(pool, job.task);
    seen += job.result + ";";
  }
  work::Stop(pool);
  return seen;
}

TEST(WorkPool, TasksComeBackInOrderWithAndWithoutWorkers) {
  std::string expected;
  for (int i = 0; i < 200; ++i) expected += "job " + std::to_string(i) + ";";
  for (const int workers : {0, 1, 2, 8}) {
    SCOPED_TRACE(workers);
    std::atomic<int> runs{0};
    EXPECT_EQ(HandOutAndTake(workers, 200, runs), expected);
    EXPECT_EQ(runs.load(), 200) << "every task runs exactly once";
  }
}

TEST(WorkPool, WithoutWorkersATaskRunsWhenItIsTaken) {
  work::Pool pool;
  work::Start(pool, 1);
  EXPECT_FALSE(work::HandsOut(pool));
  Job job;
  job.task.run = RunJob;
  job.task.context = &job;
  work::HandOut(pool, job.task);
  EXPECT_EQ(job.result, "") << "nothing runs before it is taken";
  work::Take(pool, job.task);
  EXPECT_EQ(job.result, "job 0");
}

TEST(WorkPool, StopDropsWhatNoWorkerStarted) {
  // Stopped at once, the pool runs each task at most once and the pool can
  // start again.
  std::atomic<int> runs{0};
  work::Pool pool;
  work::Start(pool, 2);
  std::vector<Job> jobs(50);
  for (Job& job : jobs) {
    job.runs = &runs;
    job.task.run = RunJob;
    job.task.context = &job;
    work::HandOut(pool, job.task);
  }
  work::Stop(pool);
  EXPECT_LE(runs.load(), 50);
  EXPECT_FALSE(work::HandsOut(pool));
  std::atomic<int> more{0};
  EXPECT_NE(HandOutAndTake(3, 10, more), "");
  EXPECT_EQ(more.load(), 10);
}

TEST(WorkPool, WorkersFollowJobsOrTheProcessors) {
  EXPECT_EQ(work::WorkersFor(3), 3);
  EXPECT_EQ(work::WorkersFor(12), 12);
  EXPECT_GE(work::WorkersFor(0), 1);
  EXPECT_LE(work::WorkersFor(0), work::kMostWorkers);
  // processors -> workers: none beside the run on one, two on two.
  for (const auto& [processors, workers] :
       std::initializer_list<std::pair<unsigned, int>>{{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 3}, {64, 3}}) {
    EXPECT_EQ(work::WorkersForProcessors(processors), workers) << processors << " processors";
  }
}

}  // namespace
