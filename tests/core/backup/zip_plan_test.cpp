// Writing an archive from its plan: in order, with folders, bytes and files,
// also when many large files are compressed on several threads.
#include "core/backup/zip_plan.h"

#include <gmock/gmock.h>

#include <time.h>

#include <chrono>
#include <fstream>

#include "run_process.h"
#include "scoped_env.h"
#include "support/crypto.h"
#include "test_dirs.h"

namespace tarvelo::backups {
namespace {
namespace fs = std::filesystem;

// name, is folder, compression, date_time and CRC check of each member, as
// Python's zipfile reads them.
std::string python_listing(const fs::path& zip) {
  auto run = testing::run_process({"/usr/bin/python3", "-c",
                                   "import sys, zipfile\n"
                                   "z = zipfile.ZipFile(sys.argv[1])\n"
                                   "assert z.testzip() is None\n"
                                   "for i in z.infolist():\n"
                                   "    print(i.filename, i.is_dir(), i.compress_type, "
                                   "'%04d%02d%02d%02d%02d' % i.date_time[:5])\n",
                                   zip.string()},
                                  {{"TZ", "UTC"}});
  EXPECT_EQ(run.status, 0) << run.output;
  return run.output;
}

void plan_round_trip(std::size_t files, std::size_t size) {
  // Member times are written in local time: make that UTC.
  testing::ScopedEnvironment env;
  env.set("TZ", "UTC");
  tzset();
  fs::path dir = testing::fresh_test_dir("plan");
  std::vector<ZipPlanMember> plan = {
      {ZipPlanMember::Kind::Bytes, "backup_manifest.json", "{}", {}, 0},
      {ZipPlanMember::Kind::Directory, "exports", {}, {}, 0}};
  std::string expected =
      "backup_manifest.json False 8 198001010000\nexports/ True 0 198001010000\n";
  for (std::size_t i = 0; i < files; ++i) {
    fs::path source = dir / ("f" + std::to_string(i) + ".pdf");
    std::ofstream(source, std::ios::binary) << support::random_bytes(size);
    using namespace std::chrono;
    system_clock::time_point when =
        sys_days{year{2024} / 5 / 6} + hours{7} + minutes{static_cast<long>(i % 60)};
    fs::last_write_time(source, file_clock::from_sys(when));
    std::string name = "exports/f" + std::to_string(i) + ".pdf";
    plan.push_back({ZipPlanMember::Kind::File, name, {}, source, 0});
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "2024050607%02zu", i % 60);
    expected += name + " False 8 " + stamp + "\n";
  }
  plan.push_back({ZipPlanMember::Kind::Bytes, "exports/last.json", "[]", {}, 0});
  expected += "exports/last.json False 8 198001010000\n";
  write_zip(dir / "out.zip", plan);
  EXPECT_EQ(python_listing(dir / "out.zip"), expected);
  // The part archives are gone.
  std::size_t left = 0;
  for (const auto& e : fs::directory_iterator(dir)) left += e.path().extension() != ".pdf";
  EXPECT_EQ(left, 1u);
}

TEST(WriteZip, FewSmallFilesInOrder) { plan_round_trip(3, 100); }

TEST(WriteZip, ManyLargeFilesInOrderFromSeveralThreads) { plan_round_trip(40, 256 * 1024); }

}  // namespace
}  // namespace tarvelo::backups
