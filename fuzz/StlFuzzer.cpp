// SPDX-License-Identifier: MIT
// libFuzzer target. The input decodes into host objects and a stream of calls to the consumer,
// which runs once writing binary STL and once ASCII, each time into a fresh directory. After
// every call that directory must show exactly the files that the consumer counted, each a
// well-formed STL file, no temporary file, and nothing may appear beside it; at the end both
// forms must hold the same files with the same facets. Host errors are expected; any other
// exception is a finding, and so is anything the sanitizers see.

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "consumer/STLConsumerImpl.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzMesh.h"
#include "fuzz/OutputCheck.h"
#include "host/Exception.h"
#include "hostmodel/Containers.h"
#include "hostmodel/PolygonMesh.h"
#include "support/TestFiles.h"

namespace Mivo::Fuzz {
namespace {

using Files = std::map<std::string, std::vector<Facet>>;

// One call of the stream: a run's start or end, or one object (possibly null) to consume.
struct Call {
  // The order matters: Decode adds 0 to 4 to kMesh to pick one of the five object kinds, and Trace
  // uses the value as an index into kKinds.
  enum Kind { kBegin, kEnd, kMesh, kSet, kPart, kFile, kStyle } kind;
  // Not owned; it points into Program::objects, and is null for begin, end and null-object calls.
  IModelObject* object = nullptr;
};

// Decoded once and then read by both runs, so binary and ASCII output come from the same objects
// and calls. It owns the objects that the calls point to and must outlive both runs.
struct Program {
  bool colour = false;
  int saveMode = 0;
  bool tessellate = false;
  std::string outputName;
  std::vector<std::unique_ptr<IModelObject>> objects;  // the host's, alive to the end
  std::vector<Call> calls;
};

// HostMesh picks a corner with one byte, so a bound above 256 would leave vertices that no corner
// can name.
constexpr unsigned kMaxVertices = 16;
constexpr unsigned kMaxPolygons = 16;
// Each operation adds at most one call, so with the fixed begin and end a program has at most 258
// calls.
constexpr int kMaxOperations = 256;

IdSet Ids(FuzzInput& in, unsigned most) {
  IdSet ids;
  for (unsigned n = in.Below(most + 1); n > 0; --n) ids.Add(in.Id());
  return ids;
}

// Nothing here checks that a child's id belongs to an object, or that the object comes earlier in
// the stream.
template <class Container>
void AddChildren(FuzzInput& in, Container& container, unsigned most) {
  for (unsigned n = in.Below(most + 1); n > 0; --n) container.AddChild(in.Id());
}

int Clockwise(FuzzInput& in) {
  static const int kValues[] = {0, 1, -1, 7};
  return kValues[in.Below(4)];
}

Vector Position(FuzzInput& in) {
  // Named locals fix the order of the draws. As constructor arguments they could be evaluated in
  // any order, and one input would decode differently between compilers.
  const double x = in.Number();
  const double y = in.Number();
  const double z = in.Number();
  return Vector(x, y, z);
}

// The in-memory host's own mesh; its corner indices always name a vertex.
std::unique_ptr<IModelObject> HostMesh(FuzzInput& in) {
  auto mesh = std::make_unique<HostModel::PolygonMesh>(in.Id());
  const unsigned vertices = in.Below(kMaxVertices + 1);
  for (unsigned i = 0; i < vertices; ++i) {
    const Vector p = Position(in);
    mesh->AddVertex(p.X(), p.Y(), p.Z());
  }
  const unsigned polygons = in.Below(kMaxPolygons + 1);
  for (unsigned i = 0; i < polygons; ++i) {
    const unsigned tag = in.Byte();
    const unsigned corners = tag % 6;
    // The second test also guards the modulo below against zero vertices. A tag of 223 still gives
    // a polygon, with 223 % 6 = 1 corner; 224 and above give a missing one.
    if (tag >= 224 || (corners > 0 && vertices == 0)) {
      mesh->AddMissingPolygon();
      continue;
    }
    std::uint32_t indices[6];
    for (unsigned c = 0; c < corners; ++c) indices[c] = in.Byte() % vertices;
    mesh->AddPolygon(indices, corners);
  }
  mesh->SetClockwise(Clockwise(in));
  mesh->SetRenderStyleIds(Ids(in, 2));
  const unsigned sets = in.Below(4);
  for (unsigned i = 0; i < sets; ++i) mesh->AddPolygonStyleSet(Ids(in, 2));
  // With two sets the index is drawn from 0 to 3, so 2 and 3 name no set.
  for (unsigned i = 0; i < polygons; ++i)
    if (in.Flag()) mesh->SetPolygonStyle(i, in.Below(sets + 2));  // may point past the sets
  return mesh;
}

// A careless host's mesh: indices past its vertices, missing polygons, style indices past the
// style sets.
std::unique_ptr<IModelObject> CarelessMesh(FuzzInput& in) {
  auto mesh = std::make_unique<FuzzMesh>(in.Id());
  const unsigned vertices = in.Below(kMaxVertices + 1);
  for (unsigned i = 0; i < vertices; ++i) mesh->vertices.push_back(Position(in));
  const unsigned polygons = in.Below(kMaxPolygons + 1);
  for (unsigned i = 0; i < polygons; ++i) {
    const unsigned tag = in.Byte();
    if (tag >= 224) {
      // The empty entry keeps the polygons in step with polygonStyle, which gets one entry for
      // each of them, missing or not.
      mesh->polygons.emplace_back();
      continue;
    }
    std::vector<std::uint32_t> corners(tag % 6);
    for (std::uint32_t& corner : corners) {
      const unsigned pick = in.Byte();
      // With 4 vertices the usual pick gives 0 to 5, where 4 and 5 lie just past the end. The + 2
      // also keeps the modulus above zero for a mesh without vertices. Picks from 250 up take a
      // whole drawn number instead.
      corner = pick < 250 ? pick % (vertices + 2) : in.U32();
    }
    mesh->polygons.push_back(std::make_unique<FuzzPolygon>(corners));
  }
  mesh->missingAsNull = in.Flag();
  mesh->clockwise = Clockwise(in);
  mesh->styles = Ids(in, 2);
  const unsigned sets = in.Below(4);
  for (unsigned i = 0; i < sets; ++i) mesh->styleSets.Add(Ids(in, 2));
  // An entry of -1 marks a polygon without a style index. With three sets the others range from 0
  // to 5, and 3 to 5 point past the sets.
  for (unsigned i = 0; i < polygons; ++i)
    mesh->polygonStyle.push_back(in.Flag() ? static_cast<std::int64_t>(in.Below(sets + 3)) : -1);
  return mesh;
}

std::unique_ptr<IModelObject> Style(FuzzInput& in) {
  UTF8String id = in.Id();
  switch (in.Below(4)) {
    case 0:
      return std::make_unique<HostModel::RenderStyle>(id);
    case 1: {
      const int r = in.Byte(), g = in.Byte(), b = in.Byte(), a = in.Byte();
      return std::make_unique<HostModel::RenderStyle>(id, Color(r, g, b, a));
    }
    case 2: {  // components outside 0 ... 255
      // The signed cast gives -128 to 127, so components span -1152 to 1143; a byte of 200 becomes
      // -56 and then -504.
      const int r = static_cast<std::int8_t>(in.Byte()) * 9,
                g = static_cast<std::int8_t>(in.Byte()) * 9,
                b = static_cast<std::int8_t>(in.Byte()) * 9;
      return std::make_unique<HostModel::RenderStyle>(id, Color(r, g, b));
    }
    default: {
      // Color keeps fractions as they are given, without clamping, so whatever Number() yields
      // reaches the consumer.
      const double r = in.Number(), g = in.Number(), b = in.Number(), a = in.Number();
      return std::make_unique<HostModel::RenderStyle>(id, Color::FromFractions(r, g, b, a));
    }
  }
}

// Every draw consumes input in sequence, so reordering the draws or changing a bound changes what
// an existing corpus input means.
Program Decode(FuzzInput& in) {
  static const char* const kOutputNames[] = {"model.stl", "model", "model.STL", "a.stl.b.stl",
                                             ".stl",      "m.st",  "x.Stl.stl"};
  Program p;
  p.colour = in.Flag();
  p.saveMode = static_cast<int>(in.Below(3));  // 2: a value no option names
  p.tessellate = in.Flag();
  p.outputName = kOutputNames[in.Below(sizeof kOutputNames / sizeof kOutputNames[0])];
  // The stream always opens with a begin and closes with an end, but operations 6 and 7 can add
  // more anywhere between, so the consumer also meets repeated begins and objects after an end.
  p.calls.push_back({Call::kBegin});
  const auto add = [&](std::unique_ptr<IModelObject> object, Call::Kind kind) {
    // The raw pointer must be taken before the move empties `object`. It stays valid when the
    // vector grows, since only the owning pointers move, not the objects.
    p.calls.push_back({kind, object.get()});
    p.objects.push_back(std::move(object));
  };
  for (int op = 0; op < kMaxOperations && !in.Empty(); ++op) {
    switch (in.Below(10)) {
      case 0:
        add(HostMesh(in), Call::kMesh);
        break;
      case 1:
        add(CarelessMesh(in), Call::kMesh);
        break;
      case 2: {
        auto set = std::make_unique<HostModel::GeometricSet>(in.Id());
        AddChildren(in, *set, 6);
        set->SetRenderStyleIds(Ids(in, 2));
        add(std::move(set), Call::kSet);
        break;
      }
      case 3: {
        // The id is drawn in its own statement so that it comes before the name whatever order the
        // compiler evaluates arguments in.
        UTF8String id = in.Id();
        auto part = std::make_unique<HostModel::Part>(id, in.Name());
        AddChildren(in, *part, 8);
        part->SetRenderStyleIds(Ids(in, 2));
        add(std::move(part), Call::kPart);
        break;
      }
      case 4: {
        auto file = std::make_unique<HostModel::File>(in.Id());
        AddChildren(in, *file, 8);
        add(std::move(file), Call::kFile);
        break;
      }
      case 5:
        add(Style(in), Call::kStyle);
        break;
      case 6:
        p.calls.push_back({Call::kBegin});
        break;
      case 7:
        p.calls.push_back({Call::kEnd});
        break;
      case 8:  // an object streamed once more
        if (!p.objects.empty()) {
          for (const Call& call : p.calls) {
            if (call.object == p.objects[in.Byte() % p.objects.size()].get()) {
              p.calls.push_back(call);
              // Leaving at once is required: the push_back may have reallocated the calls that
              // this loop walks.
              break;
            }
          }
        }
        break;
      default:  // a null object of some kind
        p.calls.push_back({static_cast<Call::Kind>(Call::kMesh + in.Below(5)), nullptr});
        break;
    }
  }
  p.calls.push_back({Call::kEnd});
  return p;
}

// The cast selects the Consume overload for the call's kind. A null object stays null through
// dynamic_cast, so each overload can be reached with a null pointer too.
void Deliver(STLConsumerImpl& consumer, const Call& call) {
  IModelObject* o = call.object;
  switch (call.kind) {
    case Call::kBegin:
      consumer.BeginProcess();
      break;
    case Call::kEnd:
      consumer.EndProcess();
      break;
    case Call::kMesh:
      consumer.Consume(dynamic_cast<IPolygonMesh*>(o));
      break;
    case Call::kSet:
      consumer.Consume(dynamic_cast<IGeometricSet*>(o));
      break;
    case Call::kPart:
      consumer.Consume(dynamic_cast<IPart*>(o));
      break;
    case Call::kFile:
      consumer.Consume(dynamic_cast<IFile*>(o));
      break;
    case Call::kStyle:
      consumer.Consume(dynamic_cast<IRenderStyle*>(o));
      break;
  }
}

// The one refusal this setting allows: a name longer than the system takes.
void CheckRefusal(const FileException& e) {
  const std::string path = UTF8String(e.FileName()).Str();
  // For "/tmp/out/model.stl" this gives "model.stl". Without a slash, npos + 1 wraps to 0 and the
  // whole path is the name.
  const std::string name = path.substr(path.rfind('/') + 1);
  if (e.ErrorCode() == FileErrorOpenForWriteFailed && e.SystemError() == ENAMETOOLONG) {
    // NAME_MAX counts bytes, which is why the name is measured in UTF-8 and not in UTF-16 units.
    if (name.size() > NAME_MAX) return;
    Fail("a name of " + std::to_string(name.size()) + " bytes was refused: " + e.what());
  }
  Fail(std::string("unexpected file exception: ") + e.what());
}

// MIVO_FUZZ_TRACE=1 prints every call and the files it wrote, to see what an input does.
void Trace(const Call& call, const std::vector<std::string>& changed, const Files& files,
           bool failed) {
  static const char* const kKinds[] = {"begin", "end", "mesh", "set", "part", "file", "style"};
  std::fprintf(stderr, "  %s %s%s", kKinds[call.kind],
               call.object ? call.object->ObjectId().CStr() : "(null)", failed ? " failed" : "");
  // files.at() throws for an unknown name, so Run must store the facets of all changed files
  // before it calls this.
  for (const std::string& name : changed)
    std::fprintf(stderr, " -> %s: %zu facets", name.c_str(), files.at(name).size());
  std::fprintf(stderr, "\n");
}

// Plays the whole program against one new consumer and returns, for each file name, the facets it
// held when last written. The checks follow every call, so a failure is tied to the call that
// caused it.
Files Run(const Program& p, bool binary) {
  // Read once per process, as the fuzzer comes through here twice for each input.
  static const bool trace = std::getenv("MIVO_FUZZ_TRACE") != nullptr;
  if (trace) std::fprintf(stderr, "%s:\n", binary ? "binary" : "ASCII");
  const Test::TempDir root;
  // The output goes one level below the temporary directory, so that a file written beside it
  // shows up in the root's own listing.
  const std::string out = root / "out";
  if (::mkdir(out.c_str(), 0755) != 0) Fail("cannot make " + out);
  // Declared before the consumer that gets its address, and therefore destroyed after it.
  STLConsumerOptions options;
  options.SetWantBinary(binary);
  options.SetWantColor(p.colour);
  options.SetFileSaveMode(static_cast<STLConsumerOptions::OutputType>(p.saveMode));
  options.SetWantVornTessellation(p.tessellate);
  STLConsumerImpl consumer(UTF16String(UTF8String(out + "/" + p.outputName)), &options);
  Files files;
  for (const Call& call : p.calls) {
    const Snapshot before = Snap(out);
    const int counted = consumer.FilesWritten();
    bool failed = false;
    // FileException derives from std::exception, so its handler has to come before the general
    // one, which would report even an allowed refusal as a failure.
    try {
      Deliver(consumer, call);
    } catch (const HostError&) {
      failed = true;
    } catch (const FileException& e) {
      CheckRefusal(e);
      failed = true;
    } catch (const std::exception& e) {
      Fail(std::string("unexpected exception: ") + e.what());
    }
    // Taken after failed calls as well, so leftovers of a failed write are found.
    const Snapshot after = Snap(out);
    const std::vector<std::string> changed = Changed(before, after);
    const int written = consumer.FilesWritten() - counted;
    // A call may write one file at most, and a failed call none. If the count goes from 3 to 4,
    // exactly one entry must have changed. A count that drops turns into a huge unsigned number
    // and never matches.
    if (changed.size() != static_cast<std::size_t>(written) || written > 1 || (failed && written))
      Fail("the consumer counted " + std::to_string(written) + " new files but " +
           std::to_string(changed.size()) + " entries changed" +
           (changed.empty() ? "" : ", first \"" + changed[0] + "\"") +
           (failed ? " in a failed call" : ""));
    for (const std::string& name : changed) {
      // A changed entry may be one that the call removed, so the name need not be in the later
      // snapshot.
      const auto entry = after.find(name);
      if (entry == after.end() || !entry->second.regular) Fail(name + " is gone or no file");
      const std::string bytes = Test::ReadFile(out + "/" + name);
      // A file written again replaces its earlier facets, so the map ends up matching the
      // directory. Only the binary reader is told about colour.
      files[name] = binary ? ReadBinaryStl(bytes, p.colour, name) : ReadAsciiStl(bytes, name);
    }
    if (trace) Trace(call, changed, files, failed);
    const Snapshot outside = Snap(root.Path());
    if (outside.size() != 1 || outside.count("out") != 1)
      Fail("a file appeared beside the output directory");
  }
  return files;
}

}  // namespace
}  // namespace Mivo::Fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Mivo::Fuzz;
  FuzzInput in(data, size);
  const Program program = Decode(in);
  const Files binary = Run(program, true);
  const Files ascii = Run(program, false);
  // This loop finds names missing from the ASCII run. Once it has passed, differing sizes can only
  // mean that ASCII has extra files, for instance 3 against 2.
  for (const auto& [name, facets] : binary) {
    const auto other = ascii.find(name);
    if (other == ascii.end()) Fail(name + " written in binary only");
    CompareForms(facets, other->second, name);
  }
  if (ascii.size() != binary.size()) Fail("a file written in ASCII only");
  return 0;
}
