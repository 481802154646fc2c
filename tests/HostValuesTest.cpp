// SPDX-License-Identifier: MIT
// The host library's value types, where the plug-in relies on their choices.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "host/Exception.h"
#include "host/FilePtr.h"
#include "host/NumericConverter.h"
#include "host/Strings.h"
#include "host/Vector.h"

namespace Mivo::Test {
namespace {

// The malformed literals are split in two because b is a hex digit: written together, \xFF and b
// would be read as one longer escape.
TEST(HostValuesTest, TextSurvivesTheTripThroughUtf16) {
  // The emoji takes four bytes in UTF-8 and so needs a surrogate pair in UTF-16.
  const std::string texts[] = {"plain", "Grüße", "部品", "emoji \xF0\x9F\x94\xA9 bolt", ""};
  for (const std::string& text : texts)
    EXPECT_EQ(UTF8String(UTF16String(UTF8String(text))).Str(), text);
  // Malformed input becomes U+FFFD rather than vanishing.
  EXPECT_EQ(UTF8String(UTF16String(UTF8String("a\xFF"
                                              "b")))
                .Str(),
            "a\xEF\xBF\xBD"
            "b");
  // A high surrogate without its partner is no character, so it too becomes U+FFFD.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(HostValuesTest, FindInsertAndCopyBytes) {
  UTF8String path("a.stl.stl");
  // A start value that is no valid result shows that Find sets it. Searching from 2 skips the
  // match at 1 and finds the one at 5.
  std::size_t pos = 99;
  EXPECT_EQ(path.Find(UTF8String(".stl"), 2, pos), ValueSpecified);
  EXPECT_EQ(pos, 5u);
  EXPECT_EQ(path.Find(UTF8String(".obj"), 0, pos), ValueNotSpecified);
  path.Insert(1, UTF8String("_x"));
  // A position past the end appends: the text is 11 bytes long here.
  path.Insert(100, UTF8String("!"));
  EXPECT_EQ(path.Str(), "a_x.stl.stl!");
  // There is no room for a terminator and none is written, so the string below is built from an
  // explicit length.
  char buffer[4];
  EXPECT_EQ(path.UTF8(buffer, sizeof buffer), 4u);
  EXPECT_EQ(std::string(buffer, 4), "a_x.");
}

TEST(HostValuesTest, ConvertersRefuseWhatDoesNotFit) {
  EXPECT_EQ(NumericConverter::SizeToInt(2147483647u), 2147483647);
  EXPECT_THROW(NumericConverter::SizeToInt(2147483648u), std::out_of_range);
  EXPECT_EQ(NumericConverter::IntToUShort(65535), 65535);
  EXPECT_THROW(NumericConverter::IntToUShort(65536), std::out_of_range);
  EXPECT_THROW(NumericConverter::IntToUShort(-1), std::out_of_range);
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(NumericConverter::DoubleToFloat(0.1), 0.1f);
  // This lies just above the largest float but nearer to it than to the next step, so it rounds
  // down to it. The value on the next line is past the halfway point and becomes infinity. Unlike
  // the integer converters, this one does not throw.
  EXPECT_EQ(NumericConverter::DoubleToFloat(3.4028235e38), std::numeric_limits<float>::max());
  EXPECT_EQ(NumericConverter::DoubleToFloat(3.4028236e38), inf);
  EXPECT_EQ(NumericConverter::DoubleToFloat(-1e300), -inf);
  EXPECT_TRUE(std::isnan(NumericConverter::DoubleToFloat(std::nan(""))));
}

TEST(HostValuesTest, NormaliseKeepsTheZeroVectorZero) {
  // Dividing by a length of zero would give NaN in each component.
  const Vector zero = UnitVector::Normalise(Vector());
  EXPECT_EQ(zero.X(), 0.0);
  EXPECT_EQ(zero.Y(), 0.0);
  EXPECT_EQ(zero.Z(), 0.0);
  // The length is 5, so 3 and 4 become 0.6 and 0.8.
  const Vector n = UnitVector::Normalise(Vector(3, 0, 4));
  EXPECT_DOUBLE_EQ(n.X(), 0.6);
  EXPECT_DOUBLE_EQ(n.Z(), 0.8);
  // Between two vectors, * is the cross product: x times y gives z.
  const Vector cross = Vector(1, 0, 0) * Vector(0, 1, 0);
  EXPECT_EQ(cross.Z(), 1.0);
}

TEST(HostValuesTest, FileExceptionsSayWhatFailedWhereAndWhy) {
  FileException error;
  error.SetErrorCode(FileErrorWriteFailed);
  error.SetFileName(UTF16String(UTF8String("/out/model.stl")));
  error.SetSystemError(ENOSPC);
  EXPECT_STREQ(error.what(), "could not write file \"/out/model.stl\": No space left on device");
  const Exception& base = error;
  // The full text must also be reached through the base class, as a handler that catches Exception
  // would read it.
  EXPECT_STREQ(base.what(), error.what());
}

TEST(HostValuesTest, FilePtrReportsOpenAndCloseFailures) {
  FilePtr missing(UTF8String("/nonexistent/dir/x"), "wb");
  EXPECT_EQ(static_cast<std::FILE*>(missing), nullptr);
  EXPECT_EQ(missing.OpenError(), ENOENT);
  // This device opens normally but refuses data with ENOSPC. The single byte waits in the stdio
  // buffer, so the error appears only when Close flushes it.
  FilePtr full(UTF8String("/dev/full"), "wb");
  ASSERT_NE(static_cast<std::FILE*>(full), nullptr);
  std::fputs("x", full);
  EXPECT_EQ(full.Close(), ENOSPC);
  EXPECT_EQ(full.Close(), 0);  // already closed
}

}  // namespace
}  // namespace Mivo::Test
