// SPDX-License-Identifier: MIT
// The host decodes what its reader process answers and trusts none of it: damaged answers are
// refused, not acted on.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "translate/model/ModelTransfer.h"
#include "translate/model/SharedStorage.h"

namespace Mivo::Translate {
namespace {

ImportedModel EmptyModel() {
  return ImportedModel(std::make_unique<SharedStorage>(std::size_t{1} << 26));
}

std::vector<std::byte> Encoded(const SignedAxis& up) {
  ImportedModel model = EmptyModel();
  model.up = up;
  return EncodeModel(model);
}

TEST(ModelTransferTest, UpAxisOutsideTheThreeIsRefused) {
  const SignedAxis yUp{1, 1};
  {
    const std::vector<std::byte> bytes = Encoded(yUp);
    ImportedModel decoded = EmptyModel();
    DecodeModel(bytes.data(), bytes.size(), decoded);
    ASSERT_TRUE(decoded.up.has_value());
    EXPECT_TRUE(*decoded.up == yUp);
  }
  // The answer of a model whose up axis is damaged in the reader's memory: each field where
  // the encodings of two good axes differ gets a value no axis has.
  struct Damage {
    SignedAxis other;  // differs from yUp in the field to damage
    int value;
  };
  for (const Damage& damage : {Damage{{2, 1}, 3}, Damage{{2, 1}, -1}, Damage{{2, 1}, 1 << 20},
                               Damage{{1, -1}, 0}, Damage{{1, -1}, 2}}) {
    std::vector<std::byte> bytes = Encoded(yUp);
    const std::vector<std::byte> other = Encoded(damage.other);
    ASSERT_EQ(bytes.size(), other.size());
    // The bytes that differ lie in the one int field, at its low end.
    std::size_t first = 0, last = bytes.size() - 1;
    while (bytes[first] == other[first]) ++first;
    while (bytes[last] == other[last]) --last;
    const int one = 1;
    const bool littleEndian = *reinterpret_cast<const unsigned char*>(&one) == 1;
    const std::size_t at = littleEndian ? first : last + 1 - sizeof(int);
    std::memcpy(&bytes[at], &damage.value, sizeof(int));
    ImportedModel decoded = EmptyModel();
    EXPECT_THROW(DecodeModel(bytes.data(), bytes.size(), decoded), std::runtime_error)
        << damage.value;
  }
}

}  // namespace
}  // namespace Mivo::Translate
