// Sound files, read with libsndfile in blocks: every format it decodes,
// integer samples scaled to the range -1 to 1, floating-point samples as
// stored.
#pragma once

#include "sound/analysis.hpp"

#include <memory>

namespace sound {

class file_source : public source {
public:
  // Throws failure (file) when the file cannot be opened or is not a sound
  // file libsndfile decodes.
  explicit file_source(const std::string &path);
  ~file_source() override;
  const std::string &label() const override { return label_; }
  double sample_rate_hz() const override;
  std::size_t channels() const override;
  std::uint64_t length() const override;
  void seek(std::uint64_t at) override;
  std::size_t read(double *out, std::size_t count) override;

private:
  struct handle;
  std::unique_ptr<handle> h_;
  std::string label_;
};

} // namespace sound
