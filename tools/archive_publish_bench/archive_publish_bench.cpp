// The company archive's figures on a private PostgreSQL 15 cluster on this
// machine (scripts/pg-test-server.sh, Unix socket): one job of 65,535
// readings published; 20 publishers at once, 50 jobs of 500 readings each,
// through their outboxes (median and 99th percentile, and every job stored
// once); over 100,000 jobs the list's first page (as archive list and the
// window ask it: 200 jobs), a page deep in the list, and the list filtered
// by object and dates and by verdict, with the plans the server chose.
// Prints figures; not a test.
//
//   build/normal/tools/archive_publish_bench/korsi7-archive-bench [--list]
// --list measures only the lists.
//   build/normal/tools/archive_publish_bench/korsi7-archive-bench --job FILE READINGS [OBJECT]
// The second writes the job file the first publishes (a new identity each
// time), for timing another program's publish (scripts/wine-archive-test.sh).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "company_archive/archive_browse.h"
#include "company_archive/archive_publish.h"
#include "company_archive/archive_schema.h"
#include "company_archive/company_archive.h"
#include "inspection/job_file.h"
#include "inspection/job_id.h"

namespace {

namespace co = korsi::company;
using Clock = std::chrono::steady_clock;

// Returns elapsed steady-clock time as fractional milliseconds, so the list timings printed with
// "%.1f" keep their sub-millisecond digits.
double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sorts its own copy of the times and picks the nearest rank at index p·(n−1), rounded by adding
// 0.5 and truncating. For example, 5 runs at p=0.5 give 2.5, truncated to index 2, the middle one,
// and p=1.0 gives index 4, the slowest. For 1000 publishes at p=0.99, 989.51 gives index 989. The
// min keeps a p above 1 inside the vector.
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(at, v.size() - 1)];
}

// Builds one job with one area that covers readings 1 to N through the range text "1-N", and one
// reading for each number. Each reading's time comes from n: hour (n/3600)%24, minute (n/60)%60,
// second n%60, so n=3725 gives 01:02:05. Its value steps through 0.120 to 0.216 and repeats every
// 97 readings.
korsi::job::InspectionJob jobOf(std::int32_t readings, const std::string& object) {
  korsi::job::InspectionJob j;
  // A fresh identity on every call makes each publish a separate job, which the later count relies
  // on: 1000 revisions of 1000 distinct jobs.
  j.id = korsi::job::newJobId();
  j.header.object = object;
  j.header.inspector = "Бенчмарк";
  j.header.nominal = 150.0;
  j.areas.push_back({"Зона", std::nullopt,
                     korsi::job::parseNumberRanges("1-" + std::to_string(readings)).ranges, {}, std::nullopt});
  for (std::int32_t n = 1; n <= readings; ++n) {
    j.readings.push_back({n, korsi::DateTime{2026, 12, 10, (n / 3600) % 24, (n / 60) % 60, n % 60},
                          0.12 + (n % 97) * 0.001, std::nullopt});
  }
  return j;
}

// Opens a connection just for this script and closes it on return. If either the connection or the
// script fails, it prints the failure message and returns false.
bool sql(const std::string& uri, const std::string& text) {
  co::PgConnection db(uri);
  if (!db.ok() || !db.runScript(text)) {
    std::fprintf(stderr, "%s\n", db.failure().message.c_str());
    return false;
  }
  return true;
}

// Reads the key=value lines of the state file written by the server script. It splits each line at
// the first '=', so a value may itself hold '='. Lines without '=' are skipped, and a file that
// cannot be opened gives an empty map.
std::map<std::string, std::string> readState(const std::string& path) {
  std::map<std::string, std::string> out;
  std::FILE* f = std::fopen(path.c_str(), "r");
  char line[4096];
  while (f && std::fgets(line, sizeof line, f)) {
    std::string s(line);
    while (!s.empty() && s.back() == '\n') s.pop_back();
    if (const auto eq = s.find('='); eq != std::string::npos) out[s.substr(0, eq)] = s.substr(eq + 1);
  }
  if (f) std::fclose(f);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // In --job mode it only writes the job file and never starts the cluster. A non-empty reason
  // from saveJob is printed and gives exit status 1.
  if (argc >= 4 && std::string(argv[1]) == "--job") {
    const auto j = jobOf(static_cast<std::int32_t>(std::atoi(argv[3])), argc >= 5 ? argv[4] : "Большая проверка");
    const std::string why = korsi::job::saveJob(argv[2], j);
    if (!why.empty()) std::fprintf(stderr, "%s\n", why.c_str());
    return why.empty() ? 0 : 1;
  }
  const bool listsOnly = argc >= 2 && std::string(argv[1]) == "--list";
  // The folder is named by process id, so two runs at once keep their state files and outboxes
  // apart.
  const std::filesystem::path work = std::filesystem::temp_directory_path() /
                                     ("korsi7-archive-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(work);
  const std::string state = (work / "state").string();
  const std::string script = KORSI_PG_TEST_SERVER_SCRIPT;
  // The script writes into the state file the socket host and port that readState picks up below.
  // A non-zero exit ends the program before any connection is tried.
  if (std::system((script + " start " + state + " >/dev/null").c_str()) != 0) {
    std::fprintf(stderr, "the test cluster did not start\n");
    return 1;
  }
  const auto s = readState(state);
  // Builds a URI for the bench database as the given role, over the Unix socket described in the
  // state file.
  const auto uri = [&](const std::string& role) {
    return "postgresql://" + role + "@/bench?host=" + s.at("host") + "&port=" + s.at("port");
  };
  int status = 0;
  // An immediately called lambda lets any failed step return early and still reach the cluster
  // stop and folder removal that follow it.
  [&] {
    // Connects to the postgres database, because bench does not exist until this statement creates
    // it.
    if (!sql("postgresql://postgres@/postgres?host=" + s.at("host") + "&port=" + s.at("port"), "CREATE DATABASE bench")) return;
    {
      // The schema owner's connection is scoped, so it closes before the publishing role is made.
      co::PgConnection db(uri("postgres"));
      if (co::prepareArchive(db, true).failure) return;
    }
    // Publishing runs as a login role that is a member of korsi7_inspector, not as the schema
    // owner.
    if (!sql(uri("postgres"), "CREATE ROLE bench_inspector LOGIN IN ROLE korsi7_inspector")) return;

    if (!listsOnly) {
    // One job of 65,535 readings.
    std::vector<double> large;
    // Each of the five runs builds a new job and opens a fresh connection before the clock starts,
    // so only publishJob is timed. A failed run is printed, but its time is still kept.
    for (int run = 0; run < 5; ++run) {
      const auto j = jobOf(65535, "Большая проверка");
      co::PgConnection db(uri("bench_inspector"));
      const auto start = Clock::now();
      const co::PublishOutcome out = co::publishJob(db, j);
      large.push_back(msSince(start));
      if (out.failure) std::fprintf(stderr, "%s\n", out.failure.message.c_str());
    }
    std::printf("publish 65,535 readings (connection made): median %.0f ms, slowest %.0f ms (target < 1000 ms)\n",
                percentile(large, 0.5), percentile(large, 1.0));

    // 20 publishers, 50 jobs of 500 readings each, through their outboxes.
    constexpr int kPublishers = 20;
    constexpr int kJobs = 50;
    // Each thread writes only its own vector of times, so no lock is needed; the failure count is
    // shared, which is why it is atomic.
    std::vector<std::vector<double>> times(kPublishers);
    std::atomic<int> failed{0};
    std::vector<std::thread> publishers;
    const auto start = Clock::now();
    for (int p = 0; p < kPublishers; ++p) {
      // p is captured by value because the loop variable changes. Each publisher gets its own
      // outbox folder and its own object name, "Объект p".
      publishers.emplace_back([&, p] {
        const co::ArchivePlace place{uri("bench_inspector"), (work / ("outbox" + std::to_string(p))).string()};
        for (int k = 0; k < kJobs; ++k) {
          const auto j = jobOf(500, "Объект " + std::to_string(p));
          const auto t = Clock::now();
          const co::PublishReport r = co::publishThroughOutbox(place, j);
          times[static_cast<std::size_t>(p)].push_back(msSince(t));
          if (r.result != co::PublishReport::Result::Published) {
            ++failed;
            std::fprintf(stderr, "%s\n", r.message.c_str());
          }
        }
      });
    }
    for (auto& t : publishers) t.join();
    // The wall time runs from before the first thread starts to after the last join.
    const double wall = msSince(start);
    std::vector<double> all;
    for (const auto& v : times) all.insert(all.end(), v.begin(), v.end());
    co::PgConnection check(uri("postgres"));
    // Counts the revisions and distinct jobs whose object starts with "Объект ", and the readings
    // of those jobs. With 20×50 jobs of 500 readings these should be 1000, 1000 and 500000; "?" is
    // printed if the query failed.
    const co::Result counted = check.run(
        "SELECT count(*), count(DISTINCT job_id), (SELECT count(*) FROM korsi7.readings r JOIN korsi7.jobs j"
        " ON j.id = r.job_id WHERE j.object LIKE 'Объект %') FROM korsi7.revisions WHERE object LIKE 'Объект %'");
    std::printf("20 publishers x 50 jobs of 500 readings: %.1f s in all, per publish median %.0f ms, p99 %.0f ms;"
                " %d failed; stored: %s revisions of %s jobs, %s readings (expected 1000, 1000, 500000)\n",
                wall / 1000.0, percentile(all, 0.5), percentile(all, 0.99), failed.load(),
                counted ? PQgetvalue(counted.get(), 0, 0) : "?", counted ? PQgetvalue(counted.get(), 0, 1) : "?",
                counted ? PQgetvalue(counted.get(), 0, 2) : "?");
    }

    // 100,000 jobs; the list filtered by object and dates.
    const auto fill = Clock::now();
    // The same md5('job'||g)::uuid appears in both inserts, so each revision row matches its job
    // row. The modulos spread the rows over 1000 objects, 50 clients, 40 inspectors, 3 verdicts
    // and 730 days. ANALYZE gives the planner statistics before the plans are printed.
    if (!sql(uri("postgres"),
             // The list's row too: the server's functions write it for a
             // publication, and this fill is the schema owner's.
             "INSERT INTO korsi7.jobs (id, owner, current_revision, object, client, inspector, verdict, published_at)"
             " SELECT md5('job' || g)::uuid, 'bench_inspector', 1, 'Судно ' || (g % 1000), 'Заказчик ' || (g % 50),"
             " 'Инспектор ' || (g % 40), (ARRAY['pass','fail','too_few_measurements'])[1 + g % 3],"
             " timestamptz '2025-01-01' + (g % 730) * interval '1 day' + (g % 86400) * interval '1 second'"
             " FROM generate_series(1, 100000) g;"
             "INSERT INTO korsi7.revisions (job_id, revision, content_hash, object, client, coating_system, coat,"
             " inspector, gauge, gauge_serial, job_date, rule, unit, level, spot_size, set_up, verdict, verdict_text,"
             " published_by, published_at)"
             " SELECT md5('job' || g)::uuid, 1, md5('c' || g), 'Судно ' || (g % 1000), 'Заказчик ' || (g % 50), '',"
             " '', 'Инспектор ' || (g % 40), '', '', '', 'iso19840', 'um', 3, 3, 'none',"
             " (ARRAY['pass','fail','too_few_measurements'])[1 + g % 3], '', 'bench_inspector',"
             " timestamptz '2025-01-01' + (g % 730) * interval '1 day' + (g % 86400) * interval '1 second'"
             " FROM generate_series(1, 100000) g;"
             "ANALYZE korsi7.jobs; ANALYZE korsi7.revisions")) {
      // Returns from the lambda and skips every list measurement, but the cluster is still stopped
      // below.
      return;
    }
    std::printf("100,000 jobs added in %.1f s\n", msSince(fill) / 1000.0);
    co::PgConnection reader(uri("bench_inspector"));
    // Each list as the program runs it (the schema's check included), 20
    // times on one connection: the median and the slowest.
    const auto measure = [&](const char* what, const co::JobFilter& filter, double target) {
      std::vector<double> lists;
      co::JobList list;
      for (int run = 0; run < 20; ++run) {
        const auto t = Clock::now();
        list = co::listJobs(reader, filter);
        lists.push_back(msSince(t));
      }
      if (list.failure) std::fprintf(stderr, "%s\n", list.failure.message.c_str());
      std::printf("%s over 100,000 jobs: %zu jobs%s, median %.1f ms, slowest %.1f ms (target < %.0f ms)\n", what,
                  list.jobs.size(), list.more ? " and more" : "", percentile(lists, 0.5), percentile(lists, 1.0),
                  target);
      const auto [query, params] = co::listQuery(filter);
      const co::Result plan = reader.run("EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF) " + query, params);
      for (int r = 0; plan && r < PQntuples(plan.get()); ++r) std::printf("    %s\n", PQgetvalue(plan.get(), r, 0));
      return list;
    };
    co::JobFilter page;
    page.limit = 200;
    measure("archive list (the first page, 200)", page, 50);
    // A page far down: the cursor of the 50,000th job.
    {
      // Fetches 50,000 jobs in one list and takes its next cursor as the starting point. The
      // following measure keeps page's limit of 200 and so times the page right after the 50,000th
      // job.
      co::JobFilter all;
      all.limit = 50000;
      const co::JobList deep = co::listJobs(reader, all);
      page.after = deep.next;
    }
    measure("archive list --after (the page after the 50,000th job)", page, 50);
    co::JobFilter filter;
    filter.object = "Судно 417";
    filter.since = "2025-03-01";
    filter.until = "2026-06-30";
    filter.limit = 200;
    measure("archive list --object 'Судно 417' --since 2025-03-01 --until 2026-06-30", filter, 20);
    co::JobFilter byVerdict;
    byVerdict.verdict = "fail";
    byVerdict.limit = 200;
    measure("archive list --verdict fail", byVerdict, 20);
    co::JobFilter byClient;
    byClient.client = "Заказчик 7";
    byClient.inspector = "Инспектор 7";
    byClient.limit = 200;
    measure("archive list --client 'Заказчик 7' --inspector 'Инспектор 7'", byClient, 20);
    status = 0;
  }();
  // Reached whether the lambda finished or returned early: stops the cluster and deletes the work
  // folder with its state and outboxes.
  std::system((script + " stop " + state + " >/dev/null").c_str());
  std::filesystem::remove_all(work);
  return status;
}
