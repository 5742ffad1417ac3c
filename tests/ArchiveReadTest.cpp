// An archive's entries read back exactly as stored wherever the listing
// kept them: in memory for a job that reads each entry once, in the spool
// for one that may read it again, partly in memory and then in the spool
// when the memory given to entries runs out part-way through one, and from
// the archive itself for an entry opened a second time or too large to keep;
// a zip's, decompressed from the file by their readers.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ArchiveSource.h"
#include "platform/FileDigest.h"
#include "tests/ListAllHost.h"
#include "tests/TestSupport.h"

namespace {

// Sixty entries of about 700 KB, none a whole number of blocks long: more
// than the memory entries may take while none is read, so that one runs out
// of it part-way. And one of 5 MB, past what is kept in memory.
constexpr const char* kMakeArchives = R"(
import os, tarfile, zipfile
os.makedirs('T/sub')
names = []
for i in range(60):
    name = 'sub/f%02d.c' % i if i % 2 else 'f%02d.c' % i
    text = ''.join('int v%d_%d;\n' % (i, j) for j in range(50000 + 37 * i))
    open('T/' + name, 'w').write(text)
    names.append(name)
open('T/big.c', 'w').write('int big;\n' * 560000)
names.append('big.c')
with zipfile.ZipFile('t.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    for name in names: z.write('T/' + name, name)
with tarfile.open('t.tar.gz', 'w:gz') as t:
    for name in names: t.add('T/' + name, arcname=name)
)";

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The ids of every entry `source` lists, none opened until the listing is done.
std::vector<std::string> ListIds(const ISource& source, CSearchErrors& errors) {
  std::vector<std::string> ids;
  CListAll host;
  source.List(host, [&ids](CSourceEntry& entry) { ids.push_back(std::move(entry.m_id)); }, errors);
  return ids;
}

std::string ReadEntry(ISourceOpener& opener, const std::string& id) {
  if (!opener.Open(id)) return "(not opened)";
  ISourceReader& reader = opener.Reader();
  std::string bytes;
  char buffer[100000];
  for (int64_t n; (n = reader.ReadAll(reinterpret_cast<uint8_t*>(buffer), sizeof buffer)) > 0;) {
    bytes.append(buffer, static_cast<size_t>(n));
  }
  reader.Close();
  return bytes;
}

}  // namespace

TEST(ArchiveReadTest, EntriesReadBackAsStoredWhereverTheyAreKept) {
  TempDir d;
  d.Write("make.py", kMakeArchives);
  ASSERT_EQ(std::system(("cd '" + d.path() + "' && /usr/bin/python3 make.py").c_str()), 0);
  for (const char* archive : {"t.zip", "t.tar.gz"}) {
    for (const bool once : {true, false}) {
      SCOPED_TRACE(std::string(archive) + (once ? ", read once" : ", read again"));
      const std::unique_ptr<ISource> source = MakeSource(d.path() + "/" + archive);
      if (once) source->ReadsEachEntryOnce();
      CSearchErrors errors;
      const std::vector<std::string> ids = ListIds(*source, errors);
      ASSERT_EQ(errors.m_folderError, 0);
      ASSERT_EQ(ids.size(), 61u);
      const std::unique_ptr<ISourceOpener> opener = source->NewOpener();
      for (int pass = 0; pass < 2; ++pass) {
        for (const std::string& id : ids) {
          const std::string name = id.substr(source->Root().size());
          EXPECT_EQ(ReadEntry(*opener, id), Contents(d.path() + "/T/" + name)) << name << ", pass " << pass;
        }
      }
    }
  }
}

// A tar.gz gives what gunzip gives, for every way a gzip file may be
// written, and damage ends the listing after the entries before it,
// reported, never passed as success.
TEST(ArchiveReadTest, GzipFilesReadAsGunzipReadsThem) {
  TempDir d;
  d.Write("make.py", R"(
import gzip, io, os, struct, tarfile, zlib
os.makedirs('T')
names = []
for i in range(6):
    name = 'e%d.c' % i
    open('T/' + name, 'w').write(''.join('int g%d_%d;\n' % (i, j) for j in range(9000)))
    names.append(name)
buf = io.BytesIO()
with tarfile.open(fileobj=buf, mode='w') as t:
    for name in names: t.add('T/' + name, arcname=name)
tar = buf.getvalue()
def member(data, flags=0, extra=b'', name=b'', comment=b''):
    header = bytes([0x1f, 0x8b, 8, flags]) + b'\0\0\0\0' + b'\0\3'
    if flags & 4: header += struct.pack('<H', len(extra)) + extra
    if flags & 8: header += name + b'\0'
    if flags & 16: header += comment + b'\0'
    if flags & 2: header += struct.pack('<H', zlib.crc32(header) & 0xffff)
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    return header + c.compress(data) + c.flush() + struct.pack('<II', zlib.crc32(data), len(data) & 0xffffffff)
half = len(tar) // 2
whole = member(tar)
cases = {
    'plain.tar.gz': gzip.compress(tar),
    'fields.tar.gz': member(tar, 4 | 8 | 16 | 2, b'ex' * 40, b'name.tar', b'a comment'),
    'members.tar.gz': member(tar[:half]) + member(tar[half:]),
    'trailing.tar.gz': whole + b'junk that is no member\n',
    'cut.tar.gz': whole[:len(whole) // 2],
    'no-trailer.tar.gz': whole[:-8],
    'corrupt.tar.gz': whole[:len(whole) // 2] + b'\xff' * 64 + whole[len(whole) // 2 + 64:],
    'crc.tar.gz': whole[:-8] + struct.pack('<II', (zlib.crc32(tar) + 1) & 0xffffffff, len(tar) & 0xffffffff),
    'length.tar.gz': whole[:-8] + struct.pack('<II', zlib.crc32(tar), (len(tar) - 1) & 0xffffffff),
}
for name, data in cases.items(): open(name, 'wb').write(data)
)");
  ASSERT_EQ(std::system(("cd '" + d.path() + "' && /usr/bin/python3 make.py").c_str()), 0);
  struct Case {
    const char* name;
    bool damaged;
  };
  for (const Case& c : {Case{"plain.tar.gz", false}, Case{"fields.tar.gz", false}, Case{"members.tar.gz", false},
                        Case{"trailing.tar.gz", false}, Case{"cut.tar.gz", true}, Case{"no-trailer.tar.gz", true},
                        Case{"corrupt.tar.gz", true}, Case{"crc.tar.gz", true}, Case{"length.tar.gz", true}}) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<ISource> source = MakeSource(d.path() + "/" + c.name);
    source->ReadsEachEntryOnce();
    CSearchErrors errors;
    const std::vector<std::string> ids = ListIds(*source, errors);
    ASSERT_EQ(errors.m_folderError, 0);
    EXPECT_EQ(errors.m_skippedFolders.size(), c.damaged ? 1u : 0u);
    if (c.damaged) {
      EXPECT_EQ(errors.m_skippedFolders[0].m_error, kDamagedArchiveError);
    } else {
      EXPECT_EQ(ids.size(), 6u);
    }
    // What was listed reads back whole, or fails: never short.
    const std::unique_ptr<ISourceOpener> opener = source->NewOpener();
    size_t whole = 0;
    for (const std::string& id : ids) {
      const std::string name = id.substr(source->Root().size());
      const std::string bytes = ReadEntry(*opener, id);
      if (bytes == Contents(d.path() + "/T/" + name)) {
        ++whole;
      } else {
        EXPECT_TRUE(c.damaged) << name;
      }
    }
    if (c.damaged) {
      EXPECT_GE(whole, 1u);  // the entries before the damage
    } else {
      EXPECT_EQ(whole, 6u);
    }
  }
}

// The archive's SHA-256 is read on a thread of its own from the listing on;
// a source that goes first tells that reading to stop instead of waiting for
// the whole file.
TEST(ArchiveReadTest, DigestReadingStopsWhenTold) {
  TempDir d;
  const std::string path = d.Write("abc", "abc");
  std::string sha256;
  uint64_t size = 0;
  std::atomic<bool> stop{false};
  EXPECT_EQ(Sha256OfFile(path, sha256, size, &stop), 0);
  EXPECT_EQ(sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(size, 3u);
  stop = true;
  EXPECT_EQ(Sha256OfFile(path, sha256, size, &stop), ECANCELED);
  EXPECT_TRUE(sha256.empty());
}

// A stop in the middle of a long entry ends the listing at once, and a
// counter waiting for that entry is let go with a failure instead of
// decompressing the archive again up to it.
TEST(ArchiveReadTest, AStopPartWayThroughAnEntryLetsItsOpenerGo) {
  TempDir d;
  d.Write("make.py", R"(
import tarfile
open('a.c', 'w').write('int a;\n')
open('big.c', 'w').write('int big;\n' * 1200000)  # 10.8 MB: polled part-way
with tarfile.open('t.tar.gz', 'w:gz') as t:
    t.add('a.c'); t.add('big.c')
)");
  ASSERT_EQ(std::system(("cd '" + d.path() + "' && /usr/bin/python3 make.py").c_str()), 0);
  // Polled once as the listing starts, before each entry and every few
  // megabytes of one: the fourth poll comes inside big.c.
  class CStopInside : public CListAll {
   public:
    Signal Poll() override { return ++m_polls >= 4 ? Signal::Stop : Signal::None; }
    int m_polls = 0;
  };
  for (const bool once : {true, false}) {
    SCOPED_TRACE(once ? "read once" : "read again");
    const std::unique_ptr<ISource> source = MakeSource(d.path() + "/t.tar.gz");
    if (once) source->ReadsEachEntryOnce();
    std::vector<std::string> ids;
    CStopInside host;
    CSearchErrors errors;
    EXPECT_EQ(source->List(host, [&ids](CSourceEntry& entry) { ids.push_back(std::move(entry.m_id)); }, errors),
              ISearchHost::Signal::Stop);
    ASSERT_EQ(ids.size(), 2u);
    const std::unique_ptr<ISourceOpener> opener = source->NewOpener();
    EXPECT_EQ(ReadEntry(*opener, ids[0]), "int a;\n");
    EXPECT_FALSE(opener->Open(ids[1]));
    EXPECT_EQ(opener->Reader().LastFailure(), ReadFailure::Read);
    EXPECT_EQ(opener->Reader().Error(), ECANCELED);
  }
}

// A zip's stored and deflated entries are decompressed by their readers
// straight from the file, whatever way the zip was written (sizes after the
// data, zip64 records, a program before it); an entry of another method is
// read through the library as a tar's are. An entry whose bytes disagree
// with its stated length or CRC-32 fails as damaged, alone: the listing
// never reads it, the other entries are read, and none is given short. The
// library's reading of an entry with a wrong CRC-32 is damage too.
TEST(ArchiveReadTest, ZipEntriesAreReadStraightFromTheFile) {
  TempDir d;
  d.Write("make.py", R"(
import io, os, struct, zipfile
texts = {'a.c': ''.join('int a%d;\n' % i for i in range(30000)), 'sub/b.c': 'int b;\n' * 3,
         'empty.c': '', 'stored.c': 'int s;\n' * 900}
def plain(method=zipfile.ZIP_DEFLATED, zip64=False):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, 'w') as z:
        for name, text in texts.items():
            info = zipfile.ZipInfo(name, (2020, 1, 2, 3, 4, 6))
            info.compress_type = zipfile.ZIP_STORED if name == 'stored.c' else method
            with z.open(info, 'w', force_zip64=zip64) as f: f.write(text.encode())
    return buf.getvalue()
class Unseekable(io.RawIOBase):
    def __init__(self, out): self.out = out
    def writable(self): return True
    def write(self, b): self.out.write(b); return len(b)
good = plain()
open('plain.zip', 'wb').write(good)
open('zip64.zip', 'wb').write(plain(zip64=True))
open('bzip2.zip', 'wb').write(plain(zipfile.ZIP_BZIP2))
open('prefix.zip', 'wb').write(b'#!/bin/sh\necho a program before the zip\nexit 0\n' + good)
with open('stream.zip', 'wb') as out:
    with zipfile.ZipFile(Unseekable(out), 'w', zipfile.ZIP_DEFLATED) as z:
        for name, text in texts.items(): z.writestr(name, text)
# a.c's CRC-32, length or packed size made wrong in its local header and
# the directory alike.
def patched(local_at, cd_at, delta, good=good):
    data = bytearray(good)
    cd = good.find(b'PK\x01\x02')
    value = struct.unpack_from('<I', good, local_at)[0] + delta
    struct.pack_into('<I', data, local_at, value); struct.pack_into('<I', data, cd + cd_at, value)
    return bytes(data)
open('crc.zip', 'wb').write(patched(14, 16, 1))
open('long.zip', 'wb').write(patched(22, 24, -1))
open('short.zip', 'wb').write(patched(22, 24, 1))
open('packed.zip', 'wb').write(patched(18, 20, -9))
open('bzip2crc.zip', 'wb').write(patched(14, 16, 1, open('bzip2.zip', 'rb').read()))
os.makedirs('T/sub')
for name, text in texts.items(): open('T/' + name, 'w').write(text)
)");
  ASSERT_EQ(std::system(("cd '" + d.path() + "' && /usr/bin/python3 make.py").c_str()), 0);
  struct Case {
    const char* zip;
    bool direct;      // its listing reads headers only
    bool damagedA;    // a.c fails as damaged
  };
  for (const Case& c : {Case{"plain.zip", true, false}, Case{"zip64.zip", true, false},
                        Case{"stream.zip", true, false}, Case{"prefix.zip", true, false},
                        Case{"bzip2.zip", false, false}, Case{"crc.zip", true, true},
                        Case{"long.zip", true, true}, Case{"short.zip", true, true},
                        Case{"packed.zip", true, true}, Case{"bzip2crc.zip", false, true}}) {
    for (const bool once : {true, false}) {
      SCOPED_TRACE(std::string(c.zip) + (once ? ", read once" : ", read again"));
      const std::unique_ptr<ISource> source = MakeSource(d.path() + "/" + c.zip);
      if (once) source->ReadsEachEntryOnce();
      CSearchErrors errors;
      const std::vector<std::string> ids = ListIds(*source, errors);
      ASSERT_EQ(errors.m_folderError, 0);
      ASSERT_EQ(ids.size(), 4u);
      // Damage in an entry the listing decompresses would end it there.
      EXPECT_TRUE(errors.m_skippedFolders.empty());
      if (std::string(c.zip) != "prefix.zip") {
        EXPECT_EQ(source->ListingDecompresses(), !c.direct);
      }
      const std::unique_ptr<ISourceOpener> opener = source->NewOpener();
      for (int pass = 0; pass < 2; ++pass) {
        for (const std::string& id : ids) {
          const std::string name = id.substr(source->Root().size());
          if (c.damagedA && name == "a.c") {
            // It fails to open (the listing met the damage) or to be read.
            std::string bytes;
            int64_t n = -1;
            if (opener->Open(id)) {
              uint8_t buffer[4096];
              while ((n = opener->Reader().ReadAll(buffer, sizeof buffer)) > 0) bytes.append(buffer, buffer + n);
            }
            EXPECT_EQ(n, -1) << "given " << bytes.size() << " bytes as if whole";
            EXPECT_EQ(opener->Reader().Error(), kDamagedArchiveError);
            opener->Reader().Close();
          } else {
            EXPECT_EQ(ReadEntry(*opener, id), Contents(d.path() + "/T/" + name)) << name << ", pass " << pass;
          }
        }
      }
    }
  }
}
