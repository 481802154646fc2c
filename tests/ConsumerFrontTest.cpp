// SPDX-License-Identifier: MIT
// The consumer's fixed answers, the service settings it derives from the options, and the
// options themselves.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "hostmodel/Containers.h"
#include "hostmodel/Model.h"
#include "support/Models.h"
#include "support/TestFiles.h"

namespace Mivo::Test {
namespace {

// Every kind the consumer does not write, streamed in the middle of a run as a host would: each
// may be released at once, since the consumer keeps nothing of it, and the file the run writes is
// the one it writes without them. The objects are null, so that any use of one is a crash.
IConsumer::ConsumptionReturnTypeEnum StreamIgnoredKinds(STLConsumer& consumer) {
  // The casts choose the overload, as a bare null pointer would fit many of them. A braced list is
  // evaluated from left to right, so the calls run in the order written.
  const IConsumer::ConsumptionReturnTypeEnum answers[] = {
      consumer.Consume(SnapshotStream()),
      consumer.Consume(static_cast<IConfig*>(nullptr)),
      consumer.Consume(static_cast<IGenericObject*>(nullptr)),
      consumer.Consume(static_cast<ICoordSys*>(nullptr)),
      consumer.Consume(static_cast<IView*>(nullptr)),
      consumer.Consume(static_cast<ICamera*>(nullptr)),
      consumer.Consume(static_cast<IAssemblyFeatureOverride*>(nullptr)),
      consumer.Consume(static_cast<IAnnotationCalloutElement*>(nullptr)),
      consumer.Consume(static_cast<IAnnotationCallout*>(nullptr)),
      consumer.Consume(static_cast<IExtensionGeometry*>(nullptr)),
      consumer.Consume(static_cast<IPointCloud*>(nullptr)),
      consumer.Consume(static_cast<ILod*>(nullptr)),
      consumer.Consume(static_cast<IWorkPlane*>(nullptr)),
      consumer.Consume(static_cast<IWorkAxis*>(nullptr)),
      consumer.Consume(static_cast<IWorkPoint*>(nullptr)),
      consumer.Consume(static_cast<ISketch*>(nullptr)),
      consumer.Consume(static_cast<ICurve*>(nullptr)),
      consumer.Consume(static_cast<IPoint*>(nullptr)),
      consumer.Consume(static_cast<IGroup*>(nullptr)),
      consumer.Consume(static_cast<ILayer*>(nullptr)),
      consumer.Consume(static_cast<IMaterialTexture*>(nullptr)),
      consumer.Consume(static_cast<IAssembly*>(nullptr)),
      consumer.Consume(static_cast<IInstance*>(nullptr)),
      consumer.Consume(static_cast<IBrep*>(nullptr)),
  };
  // The container calls use the id of the mesh on purpose: they must not disturb a mesh already
  // held under that id.
  consumer.Consume(UTF8String("m"), EntityAttributes());
  consumer.EndContainerObjectConsume(UTF8String("m"));
  // Hands back the first answer that differs, so that the caller's comparison shows it.
  for (const auto answer : answers)
    if (answer != IConsumer::ObjectReleasable) return answer;
  return IConsumer::ObjectReleasable;
}

// Writes the same model through two consumers, one of them fed the ignored kinds as well, and
// compares the files byte for byte.
TEST(ConsumerFrontTest, IgnoredKindsMayBeReleasedAndChangeNothingWritten) {
  TempDir dir;
  HostModel::Model model;
  AddTriangles(model, "m", {kUnitTriangle});
  AddPart(model, "p", "Part", {"m"});
  ConsumerUnderTest plain(dir / "plain.stl"), mixed(dir / "mixed.stl");
  model.Translate(plain.Make());
  STLConsumer& consumer = mixed.Make();
  // Outside a run, and inside one between the mesh and the part that lists it.
  EXPECT_EQ(StreamIgnoredKinds(consumer), IConsumer::ObjectReleasable);
  consumer.BeginProcess(nullptr, nullptr);
  // The model has already been translated and now only owns this second mesh, which goes to the
  // consumer directly.
  HostModel::PolygonMesh& mesh = AddTriangles(model, "m", {kUnitTriangle});
  consumer.Consume(&mesh);
  // At this point the consumer has the mesh but has not yet seen the part that needs it, so losing
  // the mesh here would change the file.
  EXPECT_EQ(StreamIgnoredKinds(consumer), IConsumer::ObjectReleasable);
  HostModel::Part part(UTF8String("p"), UTF16String(u"Part"));
  part.AddChild(UTF8String("m"));
  consumer.Consume(&part);
  consumer.EndProcess();
  // A second EndProcess without a new BeginProcess must leave the written file as it is.
  consumer.EndProcess();
  EXPECT_EQ(ReadFile(mixed.path), ReadFile(plain.path));
  EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"mixed.stl", "plain.stl"}));
}

TEST(ConsumerFrontTest, NothingToOfferTheHostBeyondTheFiles) {
  STLConsumerOptions options;
  // The path lies in a directory that is not expected to exist. Making a consumer and asking it
  // these questions must not need the file.
  STLConsumer consumer(UTF16String(UTF8String("/nonexistent/x.stl")), &options);
  EXPECT_EQ(consumer.TranslationEventListener(), nullptr);
  EXPECT_EQ(consumer.WorkdataForAnalytics(), nullptr);
  // The set goes in with one entry and must come back with one: the consumer answers that it has
  // nothing to say and leaves the argument alone.
  IdSet extensions{UTF8String("stl")};
  EXPECT_EQ(consumer.SupportedExtensions(extensions), ValueNotSpecified);
  EXPECT_EQ(extensions.Size(), 1u);
  SnapshotStream snapshot;
  EXPECT_EQ(consumer.PreviousSnapshot(snapshot), ValueNotSpecified);
}

// Options() is the object the consumer reads while it writes: the host may change it there.
TEST(ConsumerFrontTest, OptionsAreTheOnesTheWritersRead) {
  TempDir dir;
  HostModel::Model model;
  AddTriangles(model, "m", {kUnitTriangle});
  AddPart(model, "p", "Part", {"m"});
  ConsumerUnderTest run(dir / "model.stl");
  STLConsumer& consumer = run.Make();
  // Changed after the consumer was made, yet the next run must follow it. That holds only if the
  // consumer reads the options object itself and not a copy taken earlier.
  consumer.Options()->SetWantBinary(false);
  model.Translate(consumer);
  EXPECT_EQ(ReadFile(run.path).substr(0, 12), "solid ASCII\n");
  consumer.Options()->SetWantBinary(true);
  // The same consumer runs again and replaces the ASCII file. 134 bytes is a binary file of one
  // facet.
  model.Translate(consumer);
  EXPECT_EQ(ReadFile(run.path).size(), 134u);
}

// The service settings as text, for whole-object comparisons.
std::string Services(STLConsumerOptions& options) {
  // Makes a new consumer on each call because the settings are fixed once a consumer has built
  // them. The text is returned by value and so outlives that consumer.
  const STLConsumer consumer(UTF16String(UTF8String("x.stl")), &options);
  return consumer.CustomizedServices()->ToSerializedString().Str();
}

// Compares the whole text, so a setting that is added, dropped or changed shows up here even if no
// other test names it.
TEST(ConsumerFrontTest, DefaultOptionsGiveTheServiceSettingsSTLNeeds) {
  STLConsumerOptions options;
  EXPECT_EQ(Services(options),
            "wantVornConversion=0\n"
            "wantVornTessellation=1\n"
            "surfaceTolerance=0.1,1\n"
            "normalTolerance=15\n"
            "maxEdgeLength=0,0\n"
            "gridAspectRatio=0\n"
            "smoothing=0\n"
            "flattenGeometryContainer=1\n"
            "flattenAssembly=1,0\n"
            "unitScale=none\n"
            "wantFlushTransform=1\n"
            "flushLeafGeometryTransform=1\n");
}

// A value is copied if it is zero or more. The -1 is not, so the host's 15 stays. A NaN fails that
// comparison too, since comparing with NaN is false.
TEST(ConsumerFrontTest, TessellationValuesAreCopiedWhenZeroOrMore) {
  STLConsumerOptions options;
  EditableVornTessellationSettings* t = options.TessellationSettings();
  // Zero is a real value here and must replace the default 0.1, together with its flag.
  t->SetSurfaceTolerance(0.0, false);
  t->SetNormalTolerance(-1.0);
  t->SetMaxEdgeLength(2.5, true);
  t->SetGridAspectRatio(std::nan(""));
  t->SetSmoothing(true);
  const std::string services = Services(options);
  EXPECT_NE(services.find("surfaceTolerance=0,0\n"), std::string::npos) << services;
  EXPECT_NE(services.find("normalTolerance=15\n"), std::string::npos);  // host's own kept
  EXPECT_NE(services.find("maxEdgeLength=2.5,1\n"), std::string::npos);
  EXPECT_NE(services.find("gridAspectRatio=0\n"), std::string::npos);
  EXPECT_NE(services.find("smoothing=1\n"), std::string::npos);

  // Switching tessellation off drops all the values set above, so the result is the default text
  // with one digit changed.
  options.SetWantVornTessellation(false);
  STLConsumerOptions defaults;
  std::string expected = Services(defaults);
  // The searched text is 22 characters long, so the replacement covers exactly that setting.
  expected.replace(expected.find("wantVornTessellation=1"), 22, "wantVornTessellation=0");
  EXPECT_EQ(Services(options), expected);  // nothing copied, nothing asked
}

// The first number of flattenAssembly says whether the assembly is flattened and the second how:
// 1,0 for a single file and 1,1 for a file per part.
TEST(ConsumerFrontTest, FlattenAndUnitScaleFollowTheOptions) {
  STLConsumerOptions options;
  options.SetFileSaveMode(STLConsumerOptions::FilePerPart);
  EXPECT_NE(Services(options).find("flattenAssembly=1,1\n"), std::string::npos);
  // A mode that is neither SingleFile nor FilePerPart turns assembly flattening off but keeps
  // container flattening. The two settings are searched as one string, so they must also stand
  // next to each other.
  options.SetFileSaveMode(static_cast<STLConsumerOptions::OutputType>(2));
  EXPECT_NE(Services(options).find("flattenGeometryContainer=1\nflattenAssembly=0,0\n"),
            std::string::npos);

  // Without unit settings the text says none, as in the defaults. Once set, the flag, the type and
  // the unit are all passed on.
  EditableUnitScaleSettings units;
  units.SetWantUnitScale(true);
  units.SetUnitScaleType(UnitScaleToConstantUnit);
  units.SetConstantTargetUnit(UnitInch);
  options.SetUnitScaleSettings(&units);
  EXPECT_NE(Services(options).find("unitScale=1,1,3\n"), std::string::npos);
}

// The host may keep the pointer: it is the same before, during and after a run.
TEST(ConsumerFrontTest, ServiceSettingsAreOneObjectForTheConsumersLife) {
  STLConsumerOptions options;
  STLConsumer consumer(UTF16String(UTF8String("x.stl")), &options);
  ModelingServiceSettings* settings = consumer.CustomizedServices();
  ASSERT_NE(settings, nullptr);
  consumer.BeginProcess(nullptr, nullptr);
  EXPECT_EQ(consumer.CustomizedServices(), settings);
  consumer.EndProcess();
  EXPECT_EQ(consumer.CustomizedServices(), settings);
  // The settings were built while the mode was still SingleFile, so the assembly goes on being
  // flattened into one part. A host must choose the mode before it asks for the settings.
  options.SetFileSaveMode(STLConsumerOptions::FilePerPart);  // too late to matter
  EXPECT_EQ(settings->FlattenSettings()->AssemblyFlatten(), FlattenSettings::IntoOnePart);
}

// The options are needed for the consumer's whole life, so a null pointer is refused in the
// constructor and not at first use.
TEST(ConsumerFrontTest, NoOptionsIsRefused) {
  EXPECT_THROW(STLConsumer(UTF16String(UTF8String("x.stl")), nullptr), std::invalid_argument);
}

// A null pointer for unit scaling means that none was asked for. Tessellation is on, so its
// settings exist from the start.
TEST(ConsumerOptionsTest, Defaults) {
  STLConsumerOptions options;
  EXPECT_TRUE(options.WantBinary());
  EXPECT_TRUE(options.WantColor());
  EXPECT_TRUE(options.WantVornTessellation());
  EXPECT_EQ(options.FileSaveMode(), STLConsumerOptions::SingleFile);
  EXPECT_NE(options.TessellationSettings(), nullptr);
  EXPECT_EQ(options.UnitScaleSettings(), nullptr);
  EXPECT_EQ(options.FlattenSettings(), nullptr);
}

// The settings object exists only while the flag is on. Setting the flag when it is already on
// keeps the object and its values.
TEST(ConsumerOptionsTest, TessellationSettingsFollowTheFlag) {
  STLConsumerOptions options;
  EditableVornTessellationSettings* first = options.TessellationSettings();
  first->SetNormalTolerance(3.0);
  options.SetWantVornTessellation(true);
  EXPECT_EQ(options.TessellationSettings(), first);
  EXPECT_EQ(options.TessellationSettings()->NormalTolerance(), 3.0);
  // This drops the settings, so the pointer in first must not be used after it.
  options.SetWantVornTessellation(false);
  EXPECT_EQ(options.TessellationSettings(), nullptr);
  options.SetWantVornTessellation(true);
  ASSERT_NE(options.TessellationSettings(), nullptr);
  // Switching back on makes new settings: the 3.0 from before is lost and the tolerance is 15
  // again.
  EXPECT_EQ(options.TessellationSettings()->NormalTolerance(), 15.0);
}

TEST(ConsumerOptionsTest, UnitScaleSettingsAreTheOptionsOwnCopy) {
  STLConsumerOptions options;
  // Held by a pointer so that the original can be destroyed before the copy is read.
  auto units = std::make_unique<EditableUnitScaleSettings>();
  units->SetConstantTargetUnit(UnitFoot);
  options.SetUnitScaleSettings(units.get());
  const UnitScaleSettings* copy = options.UnitScaleSettings();
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, units.get());
  units.reset();
  EXPECT_EQ(copy->ConstantTargetUnit(), UnitFoot);
  // Passing the options their own copy must not free it before it is read. The same object stays
  // in place.
  options.SetUnitScaleSettings(static_cast<const EditableUnitScaleSettings*>(copy));
  EXPECT_EQ(options.UnitScaleSettings(), copy);
  // Null removes the settings and so brings back the state without unit scaling.
  options.SetUnitScaleSettings(nullptr);
  EXPECT_EQ(options.UnitScaleSettings(), nullptr);
  // The mode is stored as given, without a range check, so code that reads it has to cope with
  // values that have no name.
  options.SetFileSaveMode(static_cast<STLConsumerOptions::OutputType>(7));
  EXPECT_EQ(options.FileSaveMode(), 7);
  EXPECT_EQ(options.FlattenSettings(), nullptr);
}

}  // namespace
}  // namespace Mivo::Test
