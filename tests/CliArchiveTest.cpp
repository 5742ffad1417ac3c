// velmora-cli with an archive where a folder goes: the archives are made by
// the tests (Python's zipfile and tarfile, bsdtar where it is there).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/CliSupport.h"
#include "tests/TestSupport.h"

namespace {

// Runs the Python program `script` in `dir`; true when it succeeded.
bool Python(const TempDir& dir, const std::string& script) {
  const std::string py = dir.Write("make.py", script);
  const std::string command = "cd '" + dir.path() + "' && /usr/bin/python3 make.py";
  return std::system(command.c_str()) == 0;
}

// The CSV of a count, without the times and with each folder cell made
// relative to `root` (the folder's path, or the archive's path and ":"), so
// that a folder and an archive of it compare equal.
std::string Records(const std::string& csv, const std::string& root) {
  std::istringstream in(csv);
  std::string line, out;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> cells;
    std::istringstream row(line);
    for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
    if (cells.size() > 2 && cells[1].rfind(root, 0) == 0) {
      std::string folder = cells[1].substr(root.size());
      if (!folder.empty() && folder[0] == ':') folder.erase(0, 1);
      if (!folder.empty() && folder[0] == '/') folder.erase(0, 1);
      cells[1] = folder;
    }
    if (cells.size() == 13 && cells[0] != "合計") cells.resize(11);  // the two times
    for (const std::string& cell : cells) out += cell + ",";
    out += "\n";
  }
  return out;
}

// A tree of files in several encodings and folders, then archives of it.
constexpr const char* kMakeTree = R"(
import os, zipfile, tarfile
def put(path, data):
    os.makedirs(os.path.dirname(path) or '.', exist_ok=True)
    open(path, 'wb').write(data)
for t, extra in (('T', b''), ('T2', b'int added;\n')):
    put(t + '/main.c', b'/* \x82\xa0 */\nint main() {\n  return 0;\n}\n' + extra)
    put(t + '/src/app/euc.h', b'// \xa4\xa2\nint e;\n\n')
    put(t + '/src/app/u8.cpp', '\ufeff// あ\nint u = 1;\n'.encode('utf-8'))
    put(t + '/src/u16.cs', '// あ\r\nclass C {}\r\n'.encode('utf-16'))
    put(t + '/sql/jis.sql', b'-- \x1b$B$"\x1b(B\nSELECT 1;\n')
    put(t + '/vb/Form1.vb', b"' c\nDim a As Integer\n")
put('T2/src/gone_in_old.c', b'int g;\n')
os.remove('T2/vb/Form1.vb')
def zipit(t, name):
    with zipfile.ZipFile(name, 'w', zipfile.ZIP_DEFLATED) as z:
        for base, dirs, files in os.walk(t):
            for f in files:
                p = os.path.join(base, f)
                z.write(p, os.path.relpath(p, t))
def tarit(t, name, mode):
    with tarfile.open(name, mode) as z:
        z.add(t, arcname='.')
zipit('T', 'T.zip'); zipit('T2', 'T2.zip')
tarit('T', 'T.tar.gz', 'w:gz'); tarit('T2', 'T2.tar.gz', 'w:gz')
tarit('T', 'T.tar.xz', 'w:xz'); tarit('T', 'T.tar.bz2', 'w:bz2'); tarit('T', 'T.tar', 'w')
os.link('T.zip', 'zip-named.dat')  # an archive is known by its content
)";

TEST(CliArchiveTest, AnArchiveCountsAsTheTreeItHolds) {
  TempDir d;
  ASSERT_TRUE(Python(d, kMakeTree));
  const std::string tree = d.path() + "/T";
  const CliRun folder = RunCliWith({"--format", "csv", tree});
  ASSERT_EQ(folder.status, 0) << folder.err;
  const std::string expected = Records(folder.out, tree);
  for (const char* name : {"T.zip", "T.tar.gz", "T.tar.xz", "T.tar.bz2", "T.tar", "zip-named.dat"}) {
    const std::string archive = d.path() + "/" + name;
    const CliRun r = RunCliWith({"--format", "csv", archive});
    ASSERT_EQ(r.status, 0) << name << r.err;
    EXPECT_EQ(Records(r.out, archive), expected) << name;
  }
  // Without a temporary folder to copy entries into, each is read again from
  // the archive, in the walk's order: the same records.
  {
    const char* before = std::getenv("TMPDIR");
    const std::string saved = before != nullptr ? before : "";
    setenv("TMPDIR", (d.path() + "/missing").c_str(), 1);
    for (const char* name : {"T.zip", "T.tar.gz"}) {
      const std::string archive = d.path() + "/" + name;
      const CliRun r = RunCliWith({"--format", "csv", archive});
      EXPECT_EQ(Records(r.out, archive), expected) << name << r.err;
    }
    if (before != nullptr) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
  }
  // The folder column shows the archive and the folder inside it.
  const CliRun table = RunCliWith({"--format", "csv", d.path() + "/T.zip"});
  EXPECT_NE(table.out.find("," + d.path() + "/T.zip:/src/app,euc.h,EUC,"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("," + d.path() + "/T.zip:,main.c,"), std::string::npos) << table.out;

  // A comparison pairs the entries by name as it pairs the files of folders.
  const CliRun folders = RunCliWith({"diff", "--format", "csv", tree, d.path() + "/T2"});
  ASSERT_EQ(folders.status, 0) << folders.err;
  EXPECT_NE(folders.out.find(",main.c,変更,"), std::string::npos) << folders.out;
  for (const auto& [oldSide, newSide] : std::vector<std::pair<std::string, std::string>>{
           {"T.zip", "T2.tar.gz"}, {"T.tar.gz", "T2"}, {"T", "T2.zip"}}) {
    const CliRun r =
        RunCliWith({"diff", "--format", "csv", d.path() + "/" + oldSide, d.path() + "/" + newSide});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, folders.out) << oldSide << " " << newSide;
  }

  // Without subfolders, only the archive's top level.
  const CliRun top = RunCliWith({"--subfolders", "no", "--format", "csv", d.path() + "/T.tar.gz"});
  const CliRun topFolder = RunCliWith({"--subfolders", "no", "--format", "csv", tree});
  EXPECT_EQ(Records(top.out, d.path() + "/T.tar.gz"), Records(topFolder.out, tree));
  EXPECT_EQ(CountLines(top.out), 2) << top.out;  // heading, main.c
}

// A zip as Windows Explorer writes it (CP932 names, no UTF-8 flag), with
// names that would reach outside a folder if they were extracted.
TEST(CliArchiveTest, NamesAreShownAsStoredAndNeverDropped) {
  TempDir d;
  ASSERT_TRUE(Python(d, R"(
import zipfile
class Raw(zipfile.ZipInfo):
    def _encodeFilenameFlags(self):
        return self.raw, self.flag_bits & ~0x800
def add(z, raw, data):
    i = Raw(raw.decode('latin-1')); i.raw = raw
    z.writestr(i, data)
with zipfile.ZipFile('win.zip', 'w') as z:
    add(z, '日本/表.c'.encode('cp932'), 'int a;\n')
    add(z, '窓\\表示.c'.encode('cp932'), 'int g;\n')  # as a Windows zipper separates folders
    add(z, b'bad\xff\xfe.c', 'int b;\n')
    z.writestr('utf8/名前.c', 'int c;\n')
    add(z, b'../x.c', 'int d;\n')
    add(z, b'/abs/x.c', 'int e;\n')
    add(z, b'C:\\x.c', 'int f;\n')
    add(z, b'dup.c', 'int h;\n')
    add(z, b'dup.c', 'int i;\nint j;\n')
)"));
  const std::string zip = d.path() + "/win.zip";
  const CliRun r = RunCliWith({"--format", "csv", zip});
  ASSERT_EQ(r.status, 0) << r.err;
  // Folder, file and lines of each row: a zip's "\" separates folders, as
  // extracting it would; of two entries of one name the last is counted.
  std::string rows;
  for (const std::string& line : [&] {
         std::vector<std::string> lines;
         std::istringstream in(r.out);
         for (std::string l; std::getline(in, l);) lines.push_back(l);
         return lines;
       }()) {
    std::vector<std::string> cells;
    std::istringstream row(line);
    for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
    if (cells.size() < 6 || cells[0] == "連番" || cells[0] == "合計") continue;
    rows += cells[1].substr(zip.size()) + " " + cells[2] + " " + cells[5] + "\n";
  }
  EXPECT_EQ(rows,
            "://abs x.c 1\n"
            ":/.. x.c 1\n"
            ": bad\\xff\\xfe.c 1\n"
            ":/C: x.c 1\n"
            ": dup.c 2\n"
            ":/utf8 名前.c 1\n"
            ":/日本 表.c 1\n"
            ":/窓 表示.c 1\n");
  EXPECT_FALSE(std::filesystem::exists(d.path() + "/x.c"));
}

TEST(CliArchiveTest, BadInputIsReportedNeverPassedAsSuccess) {
  TempDir d;
  ASSERT_TRUE(Python(d, R"(
import os, random, tarfile, io, zipfile
open('x.zip', 'wb').close()
open('a.c', 'w').write('int a;\n')
os.makedirs('.zip'); open('.zip/in.c', 'w').write('int a;\n')
random.seed(1)
with tarfile.open('full.tar.gz', 'w:gz') as t:
    for n in ('f1.c', 'f2.c', 'f3.c', 'f4.c', 'f5.c', 'f6.c'):
        data = ''.join('int v%d = %d;\n' % (k, random.randrange(1 << 30)) for k in range(3000)).encode()
        i = tarfile.TarInfo(n); i.size = len(data); t.addfile(i, io.BytesIO(data))
    i = tarfile.TarInfo('link.c'); i.type = tarfile.SYMTYPE; i.linkname = 'f1.c'; t.addfile(i)
    i = tarfile.TarInfo('hard.c'); i.type = tarfile.LNKTYPE; i.linkname = 'f1.c'; t.addfile(i)
data = open('full.tar.gz', 'rb').read()
open('cut.tar.gz', 'wb').write(data[:len(data) * 6 // 10])
# Zips made wrong on purpose, from one made right. A central directory whose
# second record shares the first's local header; one whose first entry's
# packed size runs into the second's header (what overlapping zip bombs do);
# one whose local header names another file than the directory does.
import struct
buf = io.BytesIO()
with zipfile.ZipFile(buf, 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('a.c', 'int a;\n' * 100)
    z.writestr('b.c', 'int b;\n' * 50)
good = buf.getvalue()
cd = good.find(b'PK\x01\x02'); cd2 = good.find(b'PK\x01\x02', cd + 4)
second = good.find(b'PK\x03\x04', 4)
def patched(at, fmt, value, data=good):
    data = bytearray(data); struct.pack_into(fmt, data, at, value); return bytes(data)
open('shared.zip', 'wb').write(patched(cd2 + 42, '<I', 0))
open('overlap.zip', 'wb').write(patched(cd + 20, '<I', second + 10))
local = bytearray(good); local[30:33] = b'x.c'
open('names.zip', 'wb').write(local)
# a.c's CRC-32 wrong in its header and the directory alike.
crc = bytearray(good); crc[14] ^= 1; crc[cd + 16] ^= 1
open('crc.zip', 'wb').write(crc)
# About 1000 times smaller packed than unpacked: counted in pieces.
line = 'int a; /* ' + ' ' * 100 + ' */\n'
with zipfile.ZipFile('bomb.zip', 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    z.writestr('bomb.c', line * 200000)
)"));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // what standard error starts with
  };
  const std::string p = d.path() + "/";
  const Case cases[] = {
      {{p + "x.zip"}, 1, "velmora-cli: " + p + "x.zip: フォルダーでも読めるアーカイブでもありません\n"},
      {{p + "a.c"}, 1, "velmora-cli: " + p + "a.c: フォルダーでも読めるアーカイブでもありません\n"},
      {{"diff", p + "x.zip", p + ".zip"}, 1, "velmora-cli: " + p + "x.zip: フォルダーでも"},
      {{p + ".zip"}, 0, ""},
      {{"-"}, 2, "velmora-cli: \"-\" (standard input) is not read"},
      {{"diff", p + ".zip", "-"}, 2, "velmora-cli: \"-\" (standard input) is not read"},
      {{p + "cut.tar.gz"}, 0, "velmora-cli: " + p + "cut.tar.gz:: アーカイブが壊れています"},
      {{p + "shared.zip"}, 1, "velmora-cli: " + p + "shared.zip: 項目のデータが重なり合うアーカイブです"},
      {{p + "overlap.zip"}, 1, "velmora-cli: " + p + "overlap.zip: 項目のデータが重なり合うアーカイブです"},
      {{"diff", p + "full.tar.gz", p + "overlap.zip"}, 1, "velmora-cli: " + p + "overlap.zip: 項目の"},
      {{p + "names.zip"}, 0, ""},
  };
  for (const Case& c : cases) {
    const CliRun r = RunCliWith(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << r.err;
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.args[0];
  }

  // A damaged archive keeps what was read before the damage and names it
  // among the folders that could not be read; a link is listed, not followed.
  const CliRun cut = RunCliWith({"--format", "json", p + "cut.tar.gz"});
  // (Entries near the damage may be unreadable too: the decompressor reads ahead.)
  EXPECT_NE(cut.out.find("\"path\":\"" + p + "cut.tar.gz:/f1.c\",\"folder\":\"" + p +
                         "cut.tar.gz:\",\"file\":\"f1.c\",\"language\":\"C\",\"encoding\":\"SHIFT-JIS\",\"counted\":true"),
            std::string::npos)
      << cut.out;
  EXPECT_NE(cut.out.find("\"skipped_folders\":[{\"path\":\"" + p + "cut.tar.gz:\""), std::string::npos)
      << cut.out;
  EXPECT_EQ(cut.out.find("f6.c"), std::string::npos);
  // Compared with the whole archive, what lay past the damage is not compared.
  const CliRun diff = RunCliWith({"diff", "--format", "csv", p + "cut.tar.gz", p + "full.tar.gz"});
  EXPECT_EQ(diff.status, 0) << diff.err;
  EXPECT_NE(diff.out.find(",f1.c,同一,"), std::string::npos) << diff.out;
  EXPECT_NE(diff.out.find(",f6.c,比較不可,"), std::string::npos) << diff.out;
  const CliRun whole = RunCliWith({"--format", "csv", p + "full.tar.gz"});
  EXPECT_NE(whole.out.find(",hard.c,(未カウント: 通常のファイルではありません),"), std::string::npos)
      << whole.out;
  EXPECT_NE(whole.out.find(",link.c,(未カウント: 通常のファイルではありません),"), std::string::npos);
  EXPECT_NE(whole.out.find(",f6.c,SHIFT-JIS,C,3000,3000,"), std::string::npos);

  // Where an entry's own header and the directory disagree, the entry's
  // header is what is read (as extracting does); no entry is lost.
  const CliRun names = RunCliWith({"--format", "csv", p + "names.zip"});
  EXPECT_NE(names.out.find("names.zip:,b.c,SHIFT-JIS,C,50,"), std::string::npos) << names.out;
  EXPECT_NE(names.out.find("names.zip:,x.c,SHIFT-JIS,C,100,"), std::string::npos) << names.out;

  // An entry whose bytes do not match their CRC-32 is not counted, alone.
  const CliRun crc = RunCliWith({"--format", "csv", p + "crc.zip"});
  EXPECT_EQ(crc.status, 0) << crc.err;
  EXPECT_NE(crc.out.find("crc.zip:,a.c,(未カウント: 読み込みエラー: アーカイブの項目が壊れています),"), std::string::npos)
      << crc.out;
  EXPECT_NE(crc.out.find("crc.zip:,b.c,SHIFT-JIS,C,50,"), std::string::npos) << crc.out;

  const CliRun bomb = RunCliWith({"--format", "csv", p + "bomb.zip"});
  ASSERT_EQ(bomb.status, 0) << bomb.err;
  EXPECT_NE(bomb.out.find(",bomb.c,SHIFT-JIS,C,200000,200000,1000000,0,0,22800000,"), std::string::npos)
      << bomb.out;
}

// A tar entry of 4 GiB that is almost all hole: the listing passes over it
// without reading the hole, and the count ends at its first zero bytes.
TEST(CliArchiveTest, ALargeSparseEntryIsQuickAndBounded) {
  TempDir d;
  ASSERT_TRUE(Python(d, R"(
import os
with open('s.c', 'wb') as f:
    f.write(b'int a;\n'); f.truncate(4 << 30); f.seek(0, 2); f.write(b'int z;\n')
)"));
  const std::string command = "cd '" + d.path() + "' && bsdtar -cf sparse.tar s.c 2>/dev/null && rm s.c";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "no bsdtar here";
  ASSERT_LT(std::filesystem::file_size(d.path() + "/sparse.tar"), 1u << 20) << "the entry was not stored sparse";
  const CliRun r = RunCliWith({"--format", "csv", d.path() + "/sparse.tar"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("sparse.tar:,s.c,(未カウント: テキストではないバイトを含みます),"), std::string::npos) << r.out;
}

// An entry that the temporary folder takes no more of is not counted, with
// the reason; the entries before and after it are. The child process that
// counts may write no file beyond 8 KiB (the spool included). A count hands
// small entries on in memory, so the one that needs the spool is over 4 MiB.
TEST(CliArchiveTest, AnEntryTheTemporaryFolderCannotHoldIsNotCounted) {
  TempDir d;
  ASSERT_TRUE(Python(d, R"(
import tarfile
for name, lines in (('a.c', 10), ('big.c', 700000), ('z.c', 20)):
    open(name, 'w').write('int x;\n' * lines)
with tarfile.open('t.tar.gz', 'w:gz') as t:
    for name in ('a.c', 'big.c', 'z.c'):
        t.add(name)
)"));
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeFds[0]);
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG
    const rlimit limit{8 << 10, 8 << 10};
    setrlimit(RLIMIT_FSIZE, &limit);
    const CliRun r = RunCliWith({"--format", "csv", d.path() + "/t.tar.gz"});
    const std::string out = std::to_string(r.status) + "\n" + r.out + r.err;
    for (size_t done = 0; done < out.size();) {
      const ssize_t n = write(pipeFds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(pipeFds[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(out.substr(0, 2), "0\n") << out;
  EXPECT_NE(out.find(",a.c,SHIFT-JIS,C,10,"), std::string::npos) << out;
  EXPECT_NE(out.find(",big.c,(未カウント: 一時フォルダーに書き込めません: "), std::string::npos) << out;
  EXPECT_NE(out.find(",z.c,SHIFT-JIS,C,20,"), std::string::npos) << out;
}

TEST(CliArchiveTest, AnEncryptedEntryIsNotCountedWithItsReason) {
  TempDir d;
  d.Write("in/sec.c", "int s;\n");
  const std::string command = "cd '" + d.path() + "/in' && bsdtar --format zip --options zip:encryption=zipcrypt "
                              "--passphrase pw -cf ../enc.zip sec.c 2>/dev/null";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "bsdtar cannot write an encrypted zip here";
  const CliRun r = RunCliWith({"--format", "csv", d.path() + "/enc.zip"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(",sec.c,(未カウント: 暗号化されています),"), std::string::npos) << r.out;
}

}  // namespace
