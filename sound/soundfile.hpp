// Sound files, read with libsndfile in blocks: every format it decodes,
// integer samples scaled to the range -1 to 1, floating-point samples as
// stored.
//
// A sound that cannot be read twice from its start (a pipe, a terminal, a
// socket: the analysis reads its samples twice), and a WAV file whose
// header still holds the placeholder length a streaming writer puts there,
// is first copied to a temporary file, which has no name from the moment
// it is made (O_TMPFILE in TMPDIR, or /tmp; where the file system has no
// such files, a named one removed at once), so nothing is left behind even
// when the process is killed; the copy is bounded by the disk, not by
// memory.  Its length is then what arrived.  "-" is standard input.
#pragma once

#include "sound/analysis.hpp"

#include <functional>
#include <memory>

namespace sound {

class file_source : public source {
public:
  // Throws failure (file) when the file cannot be opened or is not a sound
  // file libsndfile decodes.  `check` is called between the blocks of a
  // copy and of a count of the frames; what it throws stops them.
  explicit file_source(const std::string &path, std::function<void()> check = {});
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
