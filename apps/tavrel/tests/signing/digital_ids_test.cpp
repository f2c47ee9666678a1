// The digital IDs the signing dialog offers: the entries of files and of the
// system store, new self-signed IDs saved into the digital-ID folder, and
// the file names they are given.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>

#include "peer_tools.h"
#include "sign/new_id.h"
#include "signing/signing.h"
#include "test_files.h"

namespace tavrel::desktop::sign_ui {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The mask keeps the nine permission bits and drops the file type, so the result compares directly
// with values such as 0600.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777U;
}

// Throws on failure so that a test never goes on with an ID that wasn't made; the test framework
// reports the exception as a failure. The fixed time keeps the validity dates the same on each
// run.
sign::pkcs12::DigitalId made_id(std::string_view name, std::string_view key = "p256") {
  auto id =
      sign::new_self_signed_id(key, sign::x509::Name::build(name, "", "", "", ""), std::string(name), 1'700'000'000, 5);
  if (!id) throw std::runtime_error(id.error().display());
  return std::move(*id);
}

// `s` points at `ids`, and the hook captures `this`, so a Room has to stay where it was built and
// must not be copied or moved. The two folder levels the hook names don't exist at first; creating
// an ID has to make them.
struct Room {
  TempDir dir;
  std::vector<DigitalIdEntry> ids;
  Signing s;
  Room() {
    s.ids = &ids;
    s.hooks.id_dir = [this] { return std::optional(dir / "Data" / "Digital IDs"); };
  }
  NewIdDraft form(std::string name, std::string password = "secret1") const {
    NewIdDraft f;
    f.name = std::move(name);
    f.password = f.confirm_password = std::move(password);
    f.key_algorithm = 3;
    return f;
  }
};

TEST(DigitalIds, FileNameStemsKeepLettersDigitsHyphensAndSpaces) {
  // Blanks at the ends are trimmed and inner ones kept; each other character outside the set
  // becomes one underscore. "  A/B: C  " thus gives "A_B_ C". Dots are replaced too, so "..\"
  // becomes three underscores, and letters of any script stay.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Jane Doe", "Jane Doe"},   {"  A/B: C  ", "A_B_ C"},       {"Zoë Łukasz-Ωμέγα 42", "Zoë Łukasz-Ωμέγα 42"},
      {"日本 太郎", "日本 太郎"}, {"..\\x*?\"<>|", "___x______"},
  };
  for (const auto& [name, stem] : cases) EXPECT_EQ(id_stem(name), stem) << name;
}

TEST(DigitalIds, NewFilesAreNumberedAndNothingIsReplaced) {
  TempDir dir;
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  EXPECT_EQ(*save_new_id_file(dir.path, "Jane Doe", bytes), dir / "Jane Doe.p12");
  EXPECT_EQ(*save_new_id_file(dir.path, "Jane Doe", bytes), dir / "Jane Doe 2.p12");
  // A folder of the next name is passed over.
  fs::create_directory(dir / "Jane Doe 3.p12");
  // The bare name and 2 are files and 3 is a folder, so the next free number is 4. The first
  // file's bytes are read back afterwards to show that the later saves left it alone.
  EXPECT_EQ(*save_new_id_file(dir.path, "Jane Doe", bytes), dir / "Jane Doe 4.p12");
  EXPECT_EQ(mode_of(dir / "Jane Doe 4.p12"), 0600U);
  EXPECT_EQ(testing::read_all(dir / "Jane Doe.p12"), "\x01\x02\x03");

  // Every one of the 10,000 names taken.
  fs::create_directory(dir / "full");
  std::ofstream(dir / "full" / "X.p12").put('x');
  // "X.p12" and the numbers 2 to 10000 make 1 + 9,999 names, which is the whole range that is
  // tried before giving up.
  for (int n = 2; n <= 10000; ++n) std::ofstream(dir / "full" / ("X " + std::to_string(n) + ".p12")).put('x');
  auto none = save_new_id_file(dir / "full", "X", bytes);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "no free file name for the digital ID");

  // A missing folder is the system's error.
  auto missing = save_new_id_file(dir / "nowhere", "X", bytes);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
}

TEST(DigitalIds, AFailedWriteLeavesNoFile) {
  TempDir dir;
  // The file-size limit makes the write fail part way.
  rlimit kept{};
  ::getrlimit(RLIMIT_FSIZE, &kept);
  // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write returns an error instead.
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = kept;
  // Only the soft limit is lowered, because an unprivileged process can't raise its hard limit
  // again. Of the 4,096 bytes the first 16 still fit, so a file has been started by the time the
  // write fails and must be removed. Limit and handler are put back before the first assertion, as
  // that may leave the test.
  small.rlim_cur = 16;
  ::setrlimit(RLIMIT_FSIZE, &small);
  auto written = save_new_id_file(dir.path, "Big", std::vector<std::uint8_t>(4096, 7));
  ::setrlimit(RLIMIT_FSIZE, &kept);
  ::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "File too large");
  EXPECT_FALSE(fs::exists(dir / "Big.p12"));
}

TEST(DigitalIds, CreatingSavesPrivateFilesAndRandomSerials) {
  Room r;
  const std::int64_t now = 1'700'000'000;
  auto first = create_digital_id(r.s, now, r.form("Jane Doe"));
  auto second = create_digital_id(r.s, now, r.form("Jane Doe"));
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();
  const fs::path folder = r.dir / "Data" / "Digital IDs";
  ASSERT_EQ(r.ids.size(), 2U);
  EXPECT_EQ(r.ids[0].path, (folder / "Jane Doe.p12").string());
  EXPECT_EQ(r.ids[1].path, (folder / "Jane Doe 2.p12").string());
  EXPECT_EQ(mode_of(folder), 0700U);
  EXPECT_EQ(mode_of(folder / "Jane Doe.p12"), 0600U);
  EXPECT_EQ(r.ids[0].name, "Jane Doe");
  EXPECT_EQ(r.ids[0].issuer, "Jane Doe");
  // 1'700'000'000 is 2023-11-14 22:13:20 UTC, and five years later is 2028.11.14. The openssl
  // dates below show the same two moments.
  EXPECT_EQ(r.ids[0].expires, "2028.11.14");
  EXPECT_FALSE(r.ids[0].unusable);

  // Two IDs of one name made in one second still differ in serial.
  auto a = open_id_file(r.ids[0].path, "secret1");
  auto b = open_id_file(r.ids[1].path, "secret1");
  ASSERT_TRUE(a && b);
  // Name, time and key kind are the same for both, so the serial can't be derived from these; it
  // has to be drawn anew for each ID.
  EXPECT_NE(a->certificate.serial, b->certificate.serial);
  EXPECT_EQ(a->certificate.serial.size(), 16U);
  EXPECT_EQ(open_id_file(r.ids[0].path, "secret2").error(), "The password is incorrect.");

  // The peers open the file and read the typed name and five years.
  const std::string p12 = r.ids[0].path;
  EXPECT_NE(
      testing::peer_output({"/usr/bin/openssl", "pkcs12", "-info", "-noout", "-in", p12, "-passin", "pass:secret1"}),
      "failed");
  const fs::path pem = r.dir / "cert.pem";
  ASSERT_NE(testing::peer_output(
                {"/usr/bin/openssl", "pkcs12", "-in", p12, "-passin", "pass:secret1", "-nokeys", "-out", pem.string()}),
            "failed");
  const std::string shown =
      testing::peer_output({"/usr/bin/openssl", "x509", "-noout", "-subject", "-dates", "-in", pem.string()});
  EXPECT_NE(shown.find("CN = Jane Doe"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Nov 14 22:13:20 2023 GMT"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Nov 14 22:13:20 2028 GMT"), std::string::npos) << shown;
}

TEST(DigitalIds, CreationFailuresLeaveTheListAsItWas) {
  Room r;
  r.s.hooks.id_dir = [] { return std::optional<fs::path>(); };
  EXPECT_EQ(create_digital_id(r.s, 0, r.form("A")).error(), "There is no folder to save the digital ID in.");
  std::ofstream(r.dir / "file").put('x');
  // "file" is a regular file, so no folder can be made beneath it. The attempt fails in the file
  // system, after the form has passed its checks.
  r.s.hooks.id_dir = [&r] { return std::optional(r.dir / "file" / "Digital IDs"); };
  EXPECT_FALSE(create_digital_id(r.s, 0, r.form("A")));
  EXPECT_TRUE(r.ids.empty());
}

TEST(DigitalIds, OneFileIsListedOnceAndStoreEntriesAreListedAfresh) {
  Room r;
  const sign::pkcs12::DigitalId jane = made_id("Jane");
  const sign::pkcs12::DigitalId store = made_id("Store Person");
  EXPECT_EQ(add_digital_id(r.ids, "/ids/jane.p12", jane.certificate), 0U);
  EXPECT_EQ(add_digital_id(r.ids, "/ids/jane.p12", jane.certificate), 0U);
  // Paths are compared as text and not resolved: the detour through ".." names the same place but
  // gets an entry of its own. The returned value is the entry's index, old or new.
  EXPECT_EQ(add_digital_id(r.ids, "/ids/../ids/jane.p12", jane.certificate), 1U);
  ASSERT_EQ(r.ids.size(), 2U);

  r.s.list_store = [&] {
    sign::windows::Listing listing;
    listing.ids.push_back(store);
    listing.unusable.push_back({"Card", "AB 01 CD", "The smart card is not inserted.", false});
    // This one is left out of the list, while the card, whose last flag is false, is shown with
    // its reason. The two file entries, the usable store ID and the card make the four entries
    // expected below.
    listing.unusable.push_back({"Keyless", "EF 02", "no key", true});
    return sign::SignResult<sign::windows::Listing>(std::move(listing));
  };
  // The second pass shows that the store's earlier entries are taken out before the new ones are
  // appended, otherwise there would be six. The file entries keep their places in front, and an
  // empty listing later leaves just those two.
  for (int opening = 0; opening < 2; ++opening) {
    EXPECT_FALSE(relist_store(r.s));
    ASSERT_EQ(r.ids.size(), 4U);
    EXPECT_EQ(r.ids[2].path, sign::windows::reference(store.certificate));
    EXPECT_EQ(r.ids[2].name, "Store Person");
    // The thumbprint "AB 01 CD" loses its spaces and goes to lower case in the entry's reference.
    EXPECT_EQ(r.ids[3], (DigitalIdEntry{"windows:ab01cd", "Card", "", "", "", "The smart card is not inserted."}));
  }
  r.s.list_store = [] { return sign::SignResult<sign::windows::Listing>(sign::windows::Listing{}); };
  EXPECT_FALSE(relist_store(r.s));
  EXPECT_EQ(r.ids.size(), 2U);
}

}  // namespace
}  // namespace tavrel::desktop::sign_ui
