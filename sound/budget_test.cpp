// The memory of an analysis is known from a sound's header before any
// sample is read, and refused beyond the budget: a header that claims many
// channels, a high rate and a long length cannot make a run need more.
#include "sound/analysis.hpp"
#include "sound/longterm.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

// A sound whose header claims what the case says and which holds no sample.
class claimed : public sound::source {
public:
  claimed(std::size_t channels, double rate, std::uint64_t length)
      : channels_(channels), rate_(rate), length_(length) {}
  const std::string &label() const override { return label_; }
  double sample_rate_hz() const override { return rate_; }
  std::size_t channels() const override { return channels_; }
  std::uint64_t length() const override { return length_; }
  void seek(std::uint64_t) override {}
  std::size_t read(double *, std::size_t) override { return 0; }

private:
  std::string label_ = "claims.ogg";
  std::size_t channels_;
  double rate_;
  std::uint64_t length_;
};

struct budget_case {
  const char *name;
  std::size_t channels;
  double rate;
  std::uint64_t length;
  std::size_t channel; // 0: all
  double resolution_hz;
  const char *message; // nullptr: within the budget (the read then finds no sample)
};

const budget_case BUDGET_CASES[] = {
    {"ogg_255_channels_6_mhz", 255, 6e6, std::uint64_t{1} << 40, 0, 1.5,
     "claims.ogg: analysing 255 channels at 6e+06 Hz in frames of 4194304 samples needs "
     "8415 MiB, more than the 1024 MiB the analysis may take; analyse one channel at a time or "
     "choose a coarser resolution"},
    {"ogg_255_channels_3_mhz", 255, 3e6, std::uint64_t{1} << 40, 0, 1.5,
     "claims.ogg: analysing 255 channels at 3e+06 Hz in frames of 2097152 samples needs "
     "4231 MiB, more than the 1024 MiB the analysis may take; analyse one channel at a time or "
     "choose a coarser resolution"},
    {"wav_1024_channels_192_khz", 1024, 192000.0, 192000 * 3, 0, 0.75,
     "claims.ogg: analysing 1024 channels at 192000 Hz in frames of 262144 samples needs "
     "2188 MiB, more than the 1024 MiB the analysis may take; analyse one channel at a time or "
     "choose a coarser resolution"},
    {"one_channel_of_them", 1024, 192000.0, 192000 * 3, 7, 0.75, nullptr},
    {"stereo_cd", 2, 44100.0, 44100 * 600, 0, 1.5, nullptr},
};

TEST(Budget, AHeaderCannotAskForMoreThanTheBudget) {
  for (const budget_case &c : BUDGET_CASES) {
    SCOPED_TRACE(c.name);
    claimed s(c.channels, c.rate, c.length);
    sound::settings how{};
    how.kind = sound::calibration::full_scale;
    how.level_db = 90.0;
    how.channel = c.channel;
    how.resolution_hz = c.resolution_hz;
    try {
      (void)sound::analyse(s, how);
      ADD_FAILURE() << "a sound without samples was analysed";
    } catch (const sound::failure &f) {
      if (c.message) {
        EXPECT_FALSE(f.file);
        EXPECT_STREQ(f.what(), c.message);
      } else {
        // Within the budget: the reading finds that the sound holds less.
        EXPECT_TRUE(f.file) << f.what();
      }
    }
  }
}

TEST(Budget, TheEstimateCoversAChannelsFrameAndTheTables) {
  // Eight bytes a sample for each channel's frame, at least five frames'
  // worth of doubles for the window's tables.
  const double one = sound::spectrum::bytes(32768, 1);
  const double two = sound::spectrum::bytes(32768, 2);
  EXPECT_GE(two - one, 8.0 * 32768.0);
  EXPECT_GE(one - (two - one), 5.0 * 8.0 * 32768.0);
}

} // namespace
