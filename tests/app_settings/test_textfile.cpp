/*
 * Exercises the text-file layer that reads and writes the program's settings lists. Reads split
 * lines on CR LF or LF, drop empty lines and lines holding a NUL, and decode each line by itself.
 * Writes end every line with CR LF and go through a temporary file beside the target, so a failed
 * save leaves the old file whole. Failures surface as a RuntimeError carrying a number and a
 * description that names the file. ErrorOf turns such a throw into its number so each expectation
 * is a single comparison.
 */
#include "SettingsFixture.h"

#include "core/RuntimeError.h"
#include "core/TextFile.h"

#include "../common/FullFileSystem.h"

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Returns the RuntimeError's number, or 0 when f returns normally; any other exception type
// escapes and fails the test.
int ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const RuntimeError& e) {
    return e.Number();
  }
  return 0;
}

}  // namespace

using TextFileTest = SettingsFixture;

TEST_F(TextFileTest, DelimitedReadDropsEmptyAndNulLinesAndKeepsEmptyFields) {
  struct Case {
    const char* name;
    QByteArray bytes;
    QString delimiter;
    Rows rows;
  };
  // The NUL case passes an explicit length of 26 because building a QByteArray from a plain C
  // string would stop at the first NUL. A trailing delimiter yields a trailing empty field, and
  // the Latin-1 line's lone high byte is not valid UTF-8, so that line alone is decoded as
  // Latin-1.
  const Case cases[] = {
      {"three lines", "alpha:beta\r\n\r\ngamma\r\n", ":", {{"alpha", "beta"}, {"gamma"}}},
      {"two delimiters in a row", "alpha::beta\r\n", ":", {{"alpha", "", "beta"}}},
      {"LF-only ends", "alpha:beta\ngamma\n\n", ":", {{"alpha", "beta"}, {"gamma"}}},
      {"last line without end", "a\r\nb", ":", {{"a"}, {"b"}}},
      {"lone CR stays inside", "a\rb\r\n", ":", {{"a\rb"}}},
      {"NUL lines dropped", QByteArray("good\r\nbad\0line\r\n\0\r\nlast\r\n", 26), ":", {{"good"}, {"last"}}},
      {"long delimiter", "to#####from#####\r\n", "#####", {{"to", "from", ""}}},
      {"delimiter is case-sensitive", "aXbxc\r\n", "x", {{"aXb", "c"}}},
      {"only empty lines", "\r\n\r\n\n", ":", {}},
      {"empty file", "", ":", {}},
      {"Latin-1 line beside UTF-8", "caf\xe9:1\r\nna\xc3\xafve\r\n", ":", {{QString::fromUtf8("café"), "1"}, {QString::fromUtf8("naïve")}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own file (case1.txt, case2.txt, ...), so no case can read bytes left by
    // an earlier one.
    const QString path = ProgramFile(QString("case%1.txt").arg(++n));
    WriteBytes(path, c.bytes);
    EXPECT_EQ(ReadDelimitedFile(path, c.delimiter), c.rows);
  }
}

TEST_F(TextFileTest, DelimitedWriteEndsEveryLineWithCrLfAndReadsBack) {
  const QString path = ProgramFile("list.txt");
  // The longer old content must vanish completely, which shows the write replaces the file rather
  // than overwriting it in place.
  WriteBytes(path, "an older, longer content\r\n\r\n\r\n");
  const Rows rows = {{"alpha", "beta"}, {"gamma"}, {QString::fromUtf8("Grüße"), "", "x"}};
  WriteDelimitedFile(rows, path, ":");
  // The empty middle field shows up as two delimiters in a row, and non-ASCII text is written as
  // UTF-8.
  EXPECT_EQ(ReadBytes(path), "alpha:beta\r\ngamma\r\n" + QString::fromUtf8("Grüße").toUtf8() + "::x\r\n");
  EXPECT_EQ(ReadDelimitedFile(path, ":"), rows);
}

TEST_F(TextFileTest, FailuresCarryNumberAndDescription) {
  const QString missing = ProgramFile("missing.txt");
  // A missing file reads as no rows with no throw, while ReadTextFile throws kErrFileNotFound for
  // the same path.
  EXPECT_EQ(ReadDelimitedFile(missing, ":"), Rows{});
  EXPECT_EQ(ErrorOf([&] { ReadTextFile(missing); }), kErrFileNotFound);
  try {
    ReadTextFile(missing);
  } catch (const RuntimeError& e) {
    EXPECT_NE(e.Description().find("missing.txt"), std::string::npos);
  }

  // Writing zero rows is refused as an invalid call and creates no file at all.
  EXPECT_EQ(ErrorOf([&] { WriteDelimitedFile({}, ProgramFile("none.txt"), ":"); }), kErrInvalidCall);
  EXPECT_FALSE(QFile::exists(ProgramFile("none.txt")));

  EXPECT_EQ(ErrorOf([&] { WriteTextFile("x", ProgramFile("no/such/folder/f.txt")); }), kErrPathNotFound);
  EXPECT_EQ(ErrorOf([&] { WriteDelimitedFile({{"x"}}, ProgramFile("no/such/folder/f.txt"), ":"); }),
            kErrPathNotFound);
  QDir().mkpath(ProgramFile("adir"));
  // A folder as target must fail, but only a nonzero number is required, not a particular one.
  EXPECT_NE(ErrorOf([&] { WriteTextFile("x", ProgramFile("adir")); }), 0);
  EXPECT_NE(ErrorOf([&] { ReadTextFile(ProgramFile("adir")); }), 0);
  EXPECT_EQ(ReadDelimitedFile(ProgramFile("adir"), ":"), Rows{});
}

TEST_F(TextFileTest, WholeTextKeepsItsBytesAndGainsAFinalCrLf) {
  const QString path = ProgramFolderPath("t.txt");
  // The text has no final line end, so CR LF is added; the CR LF inside it is kept as written.
  WriteTextFile("one\r\ntwo", path);
  EXPECT_EQ(ReadBytes(path), "one\r\ntwo\r\n");
  EXPECT_EQ(ReadTextFile(path), "one\r\ntwo\r\n");
  // SplitFileLines yields no empty last element for the final CR LF, so the result is exactly two
  // lines.
  EXPECT_EQ(SplitFileLines(ReadTextFile(path)), QStringList({"one", "two"}));
}

// The folder does not exist beforehand, so ProgramFolderPath must create it; a trailing slash in
// the variable must not produce a doubled slash.
TEST_F(TextFileTest, ProgramFolderComesFromTheEnvironmentAndIsCreated) {
  const QString folder = dir_.path() + "/fresh/Kestrova";
  qputenv("KESTROVA_HOME", folder.toUtf8());
  EXPECT_EQ(ProgramFolderPath("servers.txt"), folder + "/servers.txt");
  EXPECT_TRUE(QDir(folder).exists());
  qputenv("KESTROVA_HOME", (folder + "/").toUtf8());
  EXPECT_EQ(ProgramFolderPath("ports.txt"), folder + "/ports.txt");
}

TEST_F(TextFileTest, OnlyRegularFilesOfSaneSizeAreRead) {
  ASSERT_TRUE(QDir().mkpath(ProgramDir()));
  const QString fifo = ProgramFile("fifo.txt");
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString device = ProgramFile("device.txt");
  ASSERT_TRUE(QFile::link("/dev/zero", device));
  const QString large = ProgramFile("large.txt");
  {
    QFile f(large);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 64LL * 1024 * 1024 + 1 = 67108865 bytes, one byte past 64 MiB; the sparse file uses almost
    // no disk.
    ASSERT_TRUE(f.resize(64LL * 1024 * 1024 + 1));  // sparse
  }
  // A FIFO would block a read and /dev/zero never ends, so both must be refused up front, like the
  // oversize file, with kErrPathFileAccess naming the file.
  for (const QString& path : {fifo, device, large}) {
    SCOPED_TRACE(path.toStdString());
    try {
      ReadTextFile(path);
      ADD_FAILURE() << "read";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.Number(), kErrPathFileAccess);
      EXPECT_NE(e.Description().find(QFileInfo(path).fileName().toStdString()), std::string::npos);
    }
    EXPECT_EQ(ReadDelimitedFile(path, ":"), Rows{});
  }
  // The oversize file must also say why it was refused.
  try {
    ReadTextFile(large);
  } catch (const RuntimeError& e) {
    EXPECT_NE(e.Description().find("too large"), std::string::npos);
  }
}

TEST_F(TextFileTest, AFailedSaveLeavesTheOldFileWhole) {
  ASSERT_TRUE(QDir().mkpath(ProgramDir()));
  const QString path = ProgramFile("servers.txt");
  WriteBytes(path, "old:content\r\n");
  // Writes beyond 16 bytes fail.
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  // SIGXFSZ is ignored so that exceeding the limit makes the write fail instead of killing the
  // process.
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // 100 characters plus CR LF are 102 bytes, far past the 16-byte limit.
  const int error = ErrorOf([&] { WriteTextFile(QString(100, 'x'), path); });
  // The limit and the handler are restored before any expectation runs.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_NE(error, 0);
  EXPECT_EQ(ReadBytes(path), "old:content\r\n");
  // No temporary file may be left behind beside the target.
  EXPECT_EQ(QDir(ProgramDir()).entryList(QDir::Files), QStringList{"servers.txt"});
}

TEST_F(TextFileTest, NoSaveWithoutATemporaryFileBesideTheTarget) {
  if (geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind root";
  const QString folder = ProgramFile("locked");
  QDir().mkpath(folder);
  const QString path = folder + "/Inbox.txt";
  WriteBytes(path, "old\r\n");
  // The folder loses write permission while Inbox.txt stays writable, so only creating the
  // temporary file beside it can fail.
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  const int error = ErrorOf([&] { WriteTextFile("new", path); });
  // Write permission is restored so the fixture can remove the folder afterwards.
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_EQ(error, kErrPermissionDenied);
  EXPECT_EQ(ReadBytes(path), "old\r\n");
}

TEST_F(TextFileTest, AFailedSaveTellsTheSystemsReasonForTheCallThatFailed) {
  struct Case {
    const char* name;
    bool ownDisk;  // the folder is a small file system of its own
    std::function<void(FullFileSystem& disk, const QString& folder)> prepare;
    int number;
    const char* told;  // before the file's name
    const char* reason;
  };
  const Case cases[] = {
      {"read-only file system", true, [](FullFileSystem& disk, const QString& folder) {
         WriteBytes(folder + "/Inbox.txt", "old\r\n");
         disk.MakeReadOnly();
       }, kErrPathFileAccess, "Path/File access error: ", "Read-only file system"},
      {"full file system", true, [](FullFileSystem& disk, const QString&) { disk.Fill("Inbox.txt", "old\r\n"); },
       kErrPathFileAccess, "Path/File access error: ", "No space left on device"},
      {"folder that is a file", false, [](FullFileSystem&, const QString& folder) { WriteBytes(folder, "a file"); },
       kErrPathNotFound, "Path not found: ", "Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FullFileSystem disk;
    // GTEST_SKIP returns from the whole test, so the remaining cases do not run either.
    if (c.ownDisk && !disk.Mounted()) GTEST_SKIP() << "no file system of its own can be mounted here";
    // For the plain case the folder path is made a regular file, so the save fails with the
    // system's "Not a directory" reason.
    const QString folder = c.ownDisk ? disk.Path() : ProgramFile("plain");
    const QString inbox = folder + "/Inbox.txt";
    c.prepare(disk, folder);
    try {
      WriteTextFile(QString(100, 'x'), inbox);
      ADD_FAILURE() << "written";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.Number(), c.number);
      // The expected text is the prefix, the full target path, a colon, and the system's reason
      // text.
      EXPECT_EQ(e.Description(), c.told + inbox.toStdString() + ": " + c.reason);
    }
    // On its own disk the old content survives; in the plain case no Inbox.txt can exist, which
    // ReadBytes reports as "<missing>".
    EXPECT_EQ(ReadBytes(inbox), c.ownDisk ? "old\r\n" : "<missing>");
  }
}

TEST_F(TextFileTest, OnlyARegularFileIsEverReplaced) {
  ASSERT_TRUE(QDir().mkpath(ProgramDir()));
  QStringList paths;
  const QString fifo = ProgramFile("fifo.txt");
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // The device and the link to it need root to create; otherwise only the FIFO is checked.
  paths << fifo;
  if (geteuid() == 0) {
    // A character device of our own (the null device's numbers), and a link to it.
    const QString device = ProgramFile("device");
    ASSERT_EQ(mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, makedev(1, 3)), 0);
    ASSERT_TRUE(QFile::link(device, ProgramFile("device.txt")));
    paths << device << ProgramFile("device.txt");
  }
  for (const QString& path : paths) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_EQ(ErrorOf([&] { WriteTextFile("x", path); }), kErrPathFileAccess);
    // A refused target must not have been swapped for a regular file.
    EXPECT_FALSE(QFileInfo(path).isFile());
  }
  EXPECT_TRUE(QFileInfo(ProgramFile("device.txt")).isSymLink() || geteuid() != 0);
  // A link to a regular file is written through and stays a link.
  WriteBytes(ProgramFile("target.txt"), "old\r\n");
  ASSERT_TRUE(QFile::link(ProgramFile("target.txt"), ProgramFile("link.txt")));
  // The write resolves the link and replaces the target, leaving the link itself in place.
  WriteTextFile("new", ProgramFile("link.txt"));
  EXPECT_TRUE(QFileInfo(ProgramFile("link.txt")).isSymLink());
  EXPECT_EQ(ReadBytes(ProgramFile("target.txt")), "new\r\n");
}

TEST_F(TextFileTest, ALinkLoopIsNotReplaced) {
  ASSERT_TRUE(QDir().mkpath(ProgramDir()));
  // a.txt and b.txt point at each other, so resolving either never reaches a file.
  ASSERT_TRUE(QFile::link(ProgramFile("b.txt"), ProgramFile("a.txt")));
  ASSERT_TRUE(QFile::link(ProgramFile("a.txt"), ProgramFile("b.txt")));
  EXPECT_EQ(ErrorOf([&] { WriteTextFile("x", ProgramFile("a.txt")); }), kErrPathFileAccess);
  EXPECT_TRUE(QFileInfo(ProgramFile("a.txt")).isSymLink());
  EXPECT_TRUE(QFileInfo(ProgramFile("b.txt")).isSymLink());
}

TEST_F(TextFileTest, AFileThatCouldNotBeReadIsNeverWrittenOver) {
  ASSERT_TRUE(QDir().mkpath(ProgramDir()));
  const QString path = ProgramFile("filters.txt");
  WriteBytes(path, "old\r\n");
  testing::internal::CaptureStderr();
  // After this note, writes to the path return without error but must leave it untouched; the
  // stderr output is captured only to keep the run quiet.
  NoteUnreadableFile(path, "filters.txt: could not be read");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(ErrorOf([&] { WriteDelimitedFile({{"new"}}, path, ":"); }), 0);
  EXPECT_EQ(ErrorOf([&] { WriteFileBytes("new", path); }), 0);
  EXPECT_EQ(ReadBytes(path), "old\r\n");
  EXPECT_EQ(QDir(ProgramDir()).entryList(QDir::Files), QStringList{"filters.txt"});
}

// The expected text is each LF-separated piece run through DecodeLine and rejoined with LF. A
// whole-file decode would therefore fail the cases with leading marks, with mixed encodings across
// lines, or with a cut multi-byte sequence.
TEST_F(TextFileTest, AFileReadsAsItsLinesDecodedOneByOne) {
  ASSERT_TRUE(QDir().mkpath(ProgramDir()));
  const QByteArray cases[] = {
      "",
      "plain\r\nlines\r\n",
      "Gr\xC3\xBC\xC3\x9F" "e\nno end",
      "\xEF\xBB\xBF" "marked\r\n\xEF\xBB\xBF" "again\n\xEF\xBB\xBF\xEF\xBB\xBF" "twice",
      "utf-8 \xC3\xBC\n" "latin-1 \xFC\r\n" "cut \xC3\n\xEF\xBB\xBF" "mark",
  };
  for (const QByteArray& bytes : cases) {
    SCOPED_TRACE(bytes.toStdString());
    WriteBytes(ProgramFile("t.txt"), bytes);
    QStringList lines;
    for (const QByteArray& line : bytes.split('\n')) lines << DecodeLine(line);
    EXPECT_EQ(ReadTextFile(ProgramFile("t.txt")), lines.join('\n'));
  }
}
