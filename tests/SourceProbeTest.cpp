// A source's Probe agrees with its listing on whether the root can be read:
// the dialog refuses before the job starts exactly what the search would
// have failed on, and lets through what it would have searched (an archive
// of no entries, one damaged after its first entry).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/ArchiveSource.h"
#include "tests/ListAllHost.h"
#include "tests/TestSupport.h"

namespace {

constexpr const char* kMakeArchives = R"(
import io, os, tarfile, zipfile
os.makedirs('T/sub')
for name, text in [('T/a.c', 'int a;\n' * 4000), ('T/sub/b.c', 'int b;\n')]:
    with open(name, 'w') as f: f.write(text)
with zipfile.ZipFile('t.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.write('T/a.c', 'a.c'); z.write('T/sub/b.c', 'sub/b.c')
with tarfile.open('t.tar.gz', 'w:gz') as t: t.add('T', arcname='.')
with tarfile.open('t.tar', 'w') as t: t.add('T', arcname='.')
with tarfile.open('none.tar', 'w') as t: pass
with zipfile.ZipFile('none.zip', 'w') as z: pass
data = open('t.tar', 'rb').read()
open('cut-late.tar', 'wb').write(data[:30000])  # a.c whole, then damage
open('cut-after-folder.tar', 'wb').write(data[:3000])  # "./", then damage
open('cut-early.tar', 'wb').write(data[:100])  # not even one header
open('empty.zip', 'wb').close()
open('text.zip', 'w').write('not an archive\n')
os.mkfifo('fifo')
)";

}  // namespace

TEST(SourceProbeTest, ProbeAgreesWithTheListing) {
  TempDir d;
  d.Write("make.py", kMakeArchives);
  ASSERT_EQ(std::system(("cd '" + d.path() + "' && /usr/bin/python3 make.py").c_str()), 0);
  struct Case {
    const char* name;
    int expected;  // the root's errno value, as both see it
  };
  const Case cases[] = {
      {"T", 0},
      {"T/sub", 0},
      {"missing", ENOENT},
      {"fifo", ENOTDIR},
      {"t.zip", 0},
      {"t.tar.gz", 0},
      {"none.tar", 0},
      {"none.zip", 0},
      {"cut-late.tar", 0},
      {"cut-after-folder.tar", kNotArchiveError},
      {"cut-early.tar", kNotArchiveError},
      {"empty.zip", kNotArchiveError},
      {"text.zip", kNotArchiveError},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<ISource> source = MakeSource(d.path() + "/" + c.name);
    CListAll host;
    CSearchErrors errors;
    source->List(host, [](CSourceEntry&) {}, errors);
    EXPECT_EQ(errors.m_folderError, c.expected) << c.name;
    EXPECT_EQ(source->Probe(), c.expected) << c.name;
  }
}
