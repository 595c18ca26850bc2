// The library against the interactive program: the same components and the
// same pattern, bit for bit, and the library's own refusals.
#include "sonabrik/sonabrik.hpp"

#include "corrections/addcorr.hpp"
#include "excitation/excitpat.hpp"
#include "stimulus/test_support.hpp"
#include "tests/support/capture.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using sonabrik::component_list;

// Bits of a double, so that equality means the same double.
std::uint64_t bits_of(double v) {
  // Comparing bit patterns is stricter than ==: 0.0 and -0.0 count as different, and a NaN equals
  // a NaN of the same bits, so a change in the last place or in the sign of a zero shows up.
  return std::bit_cast<std::uint64_t>(v);
}

// The components a dialogue leaves, as a component list.
component_list from_dialogue(entry_dialogue *dialogue, std::string_view answers) {
  // The dialogue fills a test_list whose entries run from 1 to count, with index 0 unused, while a
  // component_list starts at 0. The loop below makes that shift.
  test_list list;
  const dialogue_result r = run_entry(dialogue, answers, list);
  // An EXPECT lets the function go on, so after a stopped dialogue the components entered so far
  // are still returned and compared. The console text goes into the failure message, to show which
  // answer was refused.
  EXPECT_FALSE(r.stopped) << r.console;
  component_list c;
  for (std::int32_t k = 1; k <= list.count; ++k) {
    c.frequency_hz.push_back(list.freq[k]);
    c.level_db.push_back(list.level[k]);
  }
  return c;
}

// The comparison goes position by position, so two lists with the same components in a different
// order do not pass. The order in which a builder gives its components is part of what is tested.
void expect_same_list(const component_list &a, const component_list &b) {
  // The sizes must agree before the loop indexes both lists. A failed ASSERT leaves this helper
  // but not the test that called it, so a loop over cases goes on with the next one.
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t k = 0; k < a.size(); ++k) {
    EXPECT_EQ(bits_of(a.frequency_hz[k]), bits_of(b.frequency_hz[k])) << k;
    EXPECT_EQ(bits_of(a.level_db[k]), bits_of(b.level_db[k])) << k;
  }
}

// Each builder against the dialogue it stands for, with the same values.
struct builder_case {
  // The name goes into the failure trace; the answers are the whole typed input of one dialogue,
  // one line per prompt. The build function holds the library call back until the test runs the
  // case, so that building the table computes nothing.
  const char *name;
  entry_dialogue *dialogue;
  const char *answers;
  std::function<component_list()> build;
};

const std::vector<builder_case> &BUILDER_CASES() {
  // The table is made at the first call and lives until the program ends, so the returned
  // reference and the name and answer pointers in it stay valid.
  static const std::vector<builder_case> cases = {
      {"harmonics", TONE, "h\n200,1000,200\n0\n0\n60\n60\n60\n60\n60\n",
       [] { return sonabrik::harmonics(200, 1000, 200, 60).components; }},
      {"harmonics with removal and addition", TONE,
       "h\n100,1050,100\n2\n300\n650\n1\n75\n45\n45\n45\n45\n45\n45\n45\n45\n45\n45\n45\n",
       [] {
         // 300 is a harmonic of 100 and is taken out; 650 is not one and removes nothing. The
         // range 100 to 1050 gives the 11 harmonics 100 to 1100, so with 300 gone and 75 added 11
         // components remain, which is why the answers above end in eleven levels of 45.
         const double remove[] = {300, 650};
         const double add[] = {75};
         return sonabrik::harmonics(100, 1050, 100, 45, remove, add).components;
       }},
      {"white band", NOISEBND, "1\n100\n1000\n30\n",
       [] { return sonabrik::white_band(100, 1000, 30).components; }},
      {"narrow white band", NOISEBND, "1\n500\n520.5\n30\n",
       [] { return sonabrik::white_band(500, 520.5, 30).components; }},
      {"pink band", PINKNOIS, "\n30\n100,10000\n",
       [] { return sonabrik::pink_band(100, 10000, 30).components; }},
      {"pink band at 500 Hz", PINKNOIS, "500\n20\n20,18000\n",
       [] { return sonabrik::pink_band(20, 18000, 20, 500).components; }},
      {"third octaves", THIRD,
       "-100\n50\n-100\n-100\n-100\n-100\n-100\n-100\n-100\n-100\n-100\n-100\n-100\n60\n-100\n-100"
       "\n-100\n-100\n-100\n-100\n-100\n-100\n-100\n-100\n-100\n-99.99999\n",
       [] {
         // Index k holds band k + 1, so the levels set below belong to bands 2, 14 and 26, in the
         // same places as in the typed answers. The last one lies 0.00001 dB above the -100 of the
         // other bands, so a difference in how the two sides treat levels next to -100 would show.
         std::vector<double> levels(26, -100.0);
         levels[1] = 50;
         levels[13] = 60;
         levels[25] = -99.99999;
         return sonabrik::third_octaves(levels);
       }},
  };
  return cases;
}

TEST(LibraryBuilders, SameComponentsAsTheDialogues) {
  for (const builder_case &c : BUILDER_CASES()) {
    // The trace adds the case's name to a failure inside expect_same_list, whose own messages give
    // only the position k.
    SCOPED_TRACE(c.name);
    expect_same_list(c.build(), from_dialogue(c.dialogue, c.answers));
  }
}

// The program's own sequence on a list: sort, corrections, computation.
struct program_pattern {
  // Three parallel columns, one entry in each for a row of the pattern. They stay equally long
  // because collect appends to all three in the same call.
  std::vector<double> fc, e, el;
};

// The row callback handed to EXCITPAT through ROW_SINK. The context is the program_pattern whose
// address BY_PROGRAM puts into the sink; the cast is valid for that type alone.
void collect(void *context, const double &fc, const double &e, const double &el) {
  auto &p = *static_cast<program_pattern *>(context);
  p.fc.push_back(fc);
  p.e.push_back(e);
  p.el.push_back(el);
}

// The reference result for one list and one field. Both flags false stand for headphones,
// free_field alone for the free field, and both together for the diffuse field. A threshold table
// is given by passing both pointers and its count, or left out by passing none of them.
program_pattern BY_PROGRAM(const component_list &c, bool free_field, bool diffuse,
                           const THR_ARRAY *thr_freq = nullptr, const THR_ARRAY *thr_corr = nullptr,
                           std::int32_t thr_count = 0) {
  test_list list;
  // The program's arrays count from 1, so component k goes to k + 1 and index 0 stays unused.
  for (std::size_t k = 0; k < c.size(); ++k) {
    list.freq[k + 1] = c.frequency_hz[k];
    list.level[k + 1] = c.level_db[k];
  }
  list.count = static_cast<std::int32_t>(c.size());
  // The sort comes first and moves the levels along with their frequencies; ADDCORR and EXCITPAT
  // then work on the same arrays, so a change of this order would no longer follow the program.
  SORTFQ(list.freq, list.level, list.count);
  // An all-zero table to pass when no eardrum table is given, since a null pointer cannot be
  // dereferenced for the argument. The flag thr_freq != nullptr in the call tells ADDCORR whether
  // a table was supplied.
  const THR_ARRAY none{};
  ADDCORR(list.freq, list.level, list.count, free_field, diffuse, thr_freq != nullptr, thr_count,
          thr_freq != nullptr ? *thr_freq : none, thr_corr != nullptr ? *thr_corr : none);
  COMP_ARRAY erb_level{};
  program_pattern p;
  // The sink holds the address of the local p, so the rows are gathered there before p is
  // returned.
  EXCITPAT(list.freq, list.level, erb_level, list.count, ROW_SINK{collect, &p});
  return p;
}

// ASSERT rather than EXPECT, so that a pattern differing throughout reports its first differing
// value and not hundreds of them. Checking the length of el covers fc and e too, because collect
// fills the three together.
void expect_same_pattern(const sonabrik::pattern &lib, const program_pattern &prog) {
  ASSERT_EQ(prog.el.size(), lib.size());
  for (std::size_t k = 0; k < lib.size(); ++k) {
    ASSERT_EQ(bits_of(lib[k].frequency_hz), bits_of(prog.fc[k])) << k;
    ASSERT_EQ(bits_of(lib[k].erb_number), bits_of(prog.e[k])) << k;
    ASSERT_EQ(bits_of(lib[k].level_db), bits_of(prog.el[k])) << k;
  }
}

TEST(LibraryPattern, SameBitsAsTheProgramInEveryField) {
  // A mixture entered out of order, with two components of equal frequency
  // and different levels, so that the sort's order among them matters.
  const double f[] = {3000, 500, 1000, 1000, 250, 8000};
  const double l[] = {70, 65, 60, 40, 50, 55};
  // The tones come first and the band after them: 6 tones and 90 components at 105, 115, ... 995
  // Hz, 96 in all. They overlap in frequency, so the library has to sort the pooled list just as
  // the program does.
  const component_list c =
      sonabrik::concat(sonabrik::tones(f, l), sonabrik::white_band(100, 1000, 30).components);
  expect_same_pattern(sonabrik::excitation_pattern(c, sonabrik::field::free),
                      BY_PROGRAM(c, true, false));
  // The diffuse case passes true for free_field as well; the second flag marks it off from the
  // free field.
  expect_same_pattern(sonabrik::excitation_pattern(c, sonabrik::field::diffuse),
                      BY_PROGRAM(c, true, true));
  expect_same_pattern(sonabrik::excitation_pattern(c, sonabrik::field::headphones),
                      BY_PROGRAM(c, false, false));

  // The table runs from 125 to 4000 Hz, while the mixture has components at 105, 115 and 8000 Hz,
  // so values beyond both ends of the table are compared too.
  const double tf[] = {125, 250, 500, 1000, 4000};
  const double tc[] = {0, 1, 3, 6, -2};
  THR_ARRAY thr_freq{}, thr_corr{};
  // The same shift to arrays counted from 1 as in BY_PROGRAM; the library's make_eardrum_table
  // takes the plain arrays as they are.
  for (std::size_t k = 0; k < 5; ++k) {
    thr_freq[k + 1] = tf[k];
    thr_corr[k + 1] = tc[k];
  }
  expect_same_pattern(sonabrik::excitation_pattern(c, sonabrik::field::headphones,
                                                   sonabrik::make_eardrum_table(tf, tc)),
                      BY_PROGRAM(c, false, false, &thr_freq, &thr_corr, 5));
}

// The one-component 60 dB pattern: the corrections at 1000 Hz cancel in the
// frontal field (-2.6 + 2.6), so the table shows its stated values.
TEST(LibraryPattern, OneComponentAtSixtyDecibels) {
  const double f[] = {1000};
  const double l[] = {60};
  // No field is named here, so the test also fixes the default: with the headphones' corrections,
  // the 2.6 dB of the field would not be there to cancel the middle ear's -2.6 dB.
  const sonabrik::pattern p = sonabrik::excitation_pattern(sonabrik::tones(f, l));
  const std::string table = sonabrik::table_text(p);
  const std::vector<std::string> rows = records_of(table);
  // Two header lines and 372 points: the ERB numbers run from 1.8 to 38.9 in steps of 0.1, which
  // makes 371 steps.
  ASSERT_EQ(rows.size(), 2u + 372u);
  EXPECT_EQ(table.substr(table.size() - 2), "\r\n");
  EXPECT_EQ(rows[0], "   Frequency     ERB     Excitation");
  EXPECT_EQ(rows[1], "      (Hz)      Number   level (dB)");
  // E = 15.6 is point 139 (1.8 + 138 * 0.1), two header lines before it.
  EXPECT_EQ(rows[2 + 138].substr(11), "      15.6      60.0");
  // Point 70 counted from 0 has the ERB number 1.8 + 70 * 0.1 = 8.8. This row is compared whole,
  // its frequency included; the frequency column is 11 characters wide, which is what substr(11)
  // cuts off in the other two rows.
  EXPECT_EQ(rows[2 + 70], "      362.1       8.8     -97.9");
  EXPECT_EQ(rows[2 + 371].substr(11), "      38.9     -57.7");
}

// Figures of the builders worked out by hand from their rules.
TEST(LibraryBuilders, StatedFigures) {
  // A band 31 Hz wide is filled at a spacing of 10 Hz: three components at 1005, 1015 and 1025 Hz,
  // with the last 1 Hz of the band left uncovered. Each stands for 10 Hz, so its level is 40 + 10
  // log10(10) = 50 dB.
  const auto w = sonabrik::white_band(1000, 1031, 40);
  ASSERT_EQ(w.components.size(), 3u);
  EXPECT_EQ(w.components.frequency_hz[0], 1005.0);
  EXPECT_EQ(w.components.frequency_hz[2], 1025.0);
  EXPECT_EQ(w.components.level_db[0], 50.0);
  EXPECT_NEAR(w.required_power_db, 54.91, 0.005); // 40 + 10 log10(31)
  EXPECT_NEAR(w.actual_power_db, 54.77, 0.005);   // 50 + 10 log10(3)
  // The comb falls 54.91 - 54.77 = 0.14 dB short of the band's power, enough for the warning. The
  // band on the next line is 900 Hz wide and takes exactly 90 components, so nothing is missing
  // there.
  EXPECT_TRUE(w.power_warning);
  EXPECT_FALSE(sonabrik::white_band(100, 1000, 30).power_warning);

  const auto p = sonabrik::pink_band(100, 10000, 30);
  // 9900 Hz at a spacing of 10 Hz gives 990 components, from 105 to 9995 Hz. A component at 1000
  // Hz would have 30 + 10 log10(10) = 40 dB, and the others fall by 10 log10 of their frequency in
  // kHz.
  ASSERT_EQ(p.components.size(), 990u);
  EXPECT_NEAR(p.components.level_db.front(), 49.79, 0.005); // 40 - 10 log10(0.105)
  EXPECT_NEAR(p.components.level_db.back(), 30.00, 0.005);  // 40 - 10 log10(9.995)
  // The powers add up to 10^4 times the sum of 1000 / f over the comb, close to 100 ln(100) =
  // 460.5, and 40 + 10 log10(460.5) = 66.63 dB.
  EXPECT_NEAR(p.overall_level_db, 66.6, 0.05);

  const auto h = sonabrik::harmonics(100, 1050, 100, 50, std::vector<double>{650.0});
  EXPECT_EQ(h.components.size(), 11u); // 9.5 periods round up to 10
  EXPECT_EQ(h.components.frequency_hz.back(), 1100.0);
  // Asking for the removal of a frequency that is no harmonic is not an error: the list stays
  // whole, as the 11 components above show, and the frequency is handed back to the caller.
  EXPECT_EQ(h.not_there, std::vector<double>{650.0});

  const component_list band14 = sonabrik::third_octave(14, 60);
  ASSERT_EQ(band14.size(), 20u);
  // Band 14 is centred on 1000 Hz and reaches a sixth of an octave to each side, from 890.899 to
  // 1122.462 Hz. Its 20 components are 231.563 / 20 = 11.578 Hz apart, and the first lies half a
  // spacing above the lower edge: 890.899 + 5.789 = 896.688 Hz.
  EXPECT_NEAR(band14.frequency_hz[0], 896.688, 0.0005);
  EXPECT_NEAR(band14.frequency_hz[1] - band14.frequency_hz[0], 11.578, 0.0005);
  EXPECT_NEAR(band14.level_db[0], 46.99, 0.005); // 60 - 10 log10(20)
  // The centres are a third of an octave apart and tied to 16000 Hz at band 26, so band 1 lies 25
  // steps lower: 16000 / 2^(25/3) = 49.6 Hz.
  EXPECT_NEAR(sonabrik::third_octave_centre_hz(1), 49.6, 0.05);
  EXPECT_NEAR(sonabrik::third_octave_centre_hz(26), 16000.0, 1e-9);
}

// The program's sort, with its order among equal frequencies.
TEST(LibraryBuilders, SortedAsTheProgramSorts) {
  const double f[] = {500, 500, 100};
  const double l[] = {1, 2, 3};
  const component_list s = sonabrik::sorted(sonabrik::tones(f, l));
  EXPECT_EQ(s.frequency_hz, (std::vector<double>{100, 500, 500}));
  // The two components at 500 Hz come out in the reverse of their order of entry, 2 before 1. A
  // stable sort would give 3, 1, 2 and fail here, and it could change the last bits of a pattern,
  // because sums of doubles depend on their order.
  EXPECT_EQ(s.level_db, (std::vector<double>{3, 2, 1}));
}

// Interpolation in a table of four points: 0.6 dB at 200 Hz, 14/3 dB at
// 750 Hz, exactly 6 at 1000 Hz, -0.84 at 20 Hz and 8 at 2000 Hz.
TEST(LibraryCorrections, EardrumTableValues) {
  const double f[] = {125, 250, 500, 1000};
  const double c[] = {0, 1, 3, 6};
  const auto t = sonabrik::make_eardrum_table(f, c);
  // The values follow a parabola through three neighbouring points. For 200 Hz these are 125, 250
  // and 500 Hz, which lie on a straight line of 0.008 dB per Hz, so 75 * 0.008 = 0.6; the same
  // line carried down to 20 Hz gives -105 * 0.008 = -0.84.
  EXPECT_NEAR(sonabrik::eardrum_correction_db(t, 200), 0.6, 1e-12);
  // Through 250, 500 and 1000 Hz the parabola gives 1 + 0.008 * 500 - 1/3 = 14/3 here, where a
  // straight line would give 4.5. Carried on to 2000 Hz it gives 1 + 14 - 7 = 8.
  EXPECT_NEAR(sonabrik::eardrum_correction_db(t, 750), 14.0 / 3.0, 1e-12);
  // At a point of the table its own correction must come back without rounding, hence EXPECT_EQ
  // and no tolerance.
  EXPECT_EQ(sonabrik::eardrum_correction_db(t, 1000), 6.0);
  EXPECT_NEAR(sonabrik::eardrum_correction_db(t, 20), -0.84, 1e-12);
  EXPECT_NEAR(sonabrik::eardrum_correction_db(t, 2000), 8.0, 1e-12);
  EXPECT_NEAR(sonabrik::middle_ear_correction_db(1100), -2.627, 0.0005);
  EXPECT_NEAR(sonabrik::free_field_correction_db(18000), 6.100, 0.0005);
  EXPECT_NEAR(sonabrik::diffuse_field_correction_db(15200), 2.472, 0.0005);
}

TEST(LibraryCorrections, EardrumFileReadAsTheProgramReadsIt) {
  temp_dir dir;
  // The frequencies over two lines, the fourth followed by a value that is
  // skipped; the corrections on the line after.
  write_bytes(dir.file("ok.txt"), "4, then text\r\n125 250\n500 1000 99\n0 1 3 6\n");
  const auto t = sonabrik::read_eardrum_file(dir.file("ok.txt"));
  EXPECT_EQ(t.frequency_hz, (std::vector<double>{125, 250, 500, 1000}));
  EXPECT_EQ(t.correction_db, (std::vector<double>{0, 1, 3, 6}));

  struct bad_input {
    const char *bytes;
    const char *message;
  };
  // The expected text includes the line number, so these cases also fix how lines are counted:
  // from 1, with CR LF and LF endings counted alike. The last case is a complaint about the table
  // as a whole and is checked without a line.
  const bad_input bad[] = {
      {"101\n", "line 1: more than 100 points"},
      {"2\n1 2\n3 4\n", "line 1: fewer than 3 points"},
      {"x\n", "line 1: the count is not an integer"},
      {"3\n1 2 3\n4 z 6\n", "line 3: a value is not a number"},
      // A file that ends early: at the line after its last, where the
      // interactive program reports it (the golden case corrfile-short).
      {"4\n125 250 500\n", "line 3: the file ends before all its values are read"},
      {"4\r\n125 250 500\r\n", "line 3: the file ends before all its values are read"},
      {"4\n125 250 500 1000\n0 1 3\n", "line 4: the file ends before all its values are read"},
      {"", "line 1: the file ends before all its values are read"},
      {"3\n1 2 3\n4 5 6", "line 3: the last line has no line end"},
      {"3\n1 1 3\n4 5 6\n", "not strictly monotonic"},
  };
  for (const bad_input &b : bad) {
    // The same file is written afresh for each case, so one case's bytes must not remain for the
    // next.
    write_bytes(dir.file("bad.txt"), b.bytes);
    try {
      sonabrik::read_eardrum_file(dir.file("bad.txt"));
      // Reached only when the read did not throw. Without it, a bad file taken without complaint
      // would pass the test unnoticed.
      ADD_FAILURE() << b.bytes;
    } catch (const sonabrik::error &e) {
      EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
      // The message must name the file as well as the fault.
      EXPECT_NE(std::string(e.what()).find("bad.txt"), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(sonabrik::read_eardrum_file(dir.file("absent.txt")), sonabrik::file_error);
  // A directory opens but cannot be read: a file error that names it.
  try {
    sonabrik::read_eardrum_file(dir.path);
    ADD_FAILURE() << "a directory was read";
  } catch (const sonabrik::file_error &e) {
    EXPECT_NE(std::string(e.what()).find(dir.path), std::string::npos) << e.what();
  }
}

// What the library refuses, with a message naming the value.
TEST(LibraryErrors, BadInputIsRefused) {
  struct bad_input {
    const char *name;
    // The call is stored and not made here, so that its exception is raised inside the try block
    // of the loop below. The lambdas capture the arrays of this test by reference, which holds
    // because they are run before the test ends.
    std::function<void()> call;
    const char *message;
  };
  const double one_f[] = {1000};
  // Just under the lowest allowed 20 Hz. The message must show 19.96 and not a rounded 20, which
  // would read as an allowed value; 18000.5 below does the same at the upper end.
  const double low_f[] = {19.96};
  const double high_f[] = {18000.5};
  const double level[] = {60};
  const double nan_level[] = {std::nan("")};
  const double huge_level[] = {1e308};
  const double level_3[] = {0, 1, 3};
  // One more than the 2048 components a list may hold.
  const std::vector<double> many(2049, 1000.0);
  const bad_input bad[] = {
      {"lowest", [&] { sonabrik::excitation_pattern(sonabrik::tones(low_f, level)); },
       "the lowest component is 19.96 Hz"},
      {"highest", [&] { sonabrik::excitation_pattern(sonabrik::tones(high_f, level)); },
       "the highest component is 18000.5 Hz"},
      {"empty", [] { sonabrik::excitation_pattern(component_list{}); }, "no component"},
      {"not a number", [&] { sonabrik::tones(one_f, nan_level); }, "not a finite number"},
      {"huge level", [&] { sonabrik::excitation_pattern(sonabrik::tones(one_f, huge_level)); },
       "outside -1000 to 1000 dB"},
      {"unequal lists", [&] { sonabrik::tones(one_f, std::span<const double>{}); },
       "1 frequency but 0 levels"},
      {"too many", [&] { sonabrik::tones(many, many); }, "more than 2048 components"},
      {"pooled too many",
       [] {
         // The band alone is within the limit, with 17980 / 10 = 1798 components; the two
         // together, 3596, are not. So the refusal has to come from concat.
         const auto a = sonabrik::white_band(20, 18000, 0).components;
         sonabrik::concat(a, a);
       },
       "more than 2048 components"},
      // 1.8e10 harmonics, a count beyond the integer range.
      {"harmonics uncountable", [] { sonabrik::harmonics(20, 18000, 1e-6, 60); },
       "harmonics: more than 2048 components"},
      {"band order", [] { sonabrik::white_band(1000, 100, 30); }, "must be below the upper one"},
      {"band low", [] { sonabrik::pink_band(10, 100, 30); }, "the lowest allowed is 20 Hz"},
      {"reference", [] { sonabrik::pink_band(100, 1000, 30, -5); }, "must be above 0 Hz"},
      {"band number", [] { sonabrik::third_octave(27, 60); }, "band 27"},
      {"eardrum field",
       [&] {
         // The frequencies serve as corrections too. That makes a valid table, so the combination
         // with the free field is the one thing left to refuse.
         const double f[] = {125, 250, 500};
         sonabrik::excitation_pattern(sonabrik::tones(one_f, level), sonabrik::field::free,
                                      sonabrik::make_eardrum_table(f, f));
       },
       "only with headphones"},
      {"field name", [] { sonabrik::parse_field("diffuse-field"); }, "'diffuse-field'"},
      // 1000 Hz and the next double up: seen from 18000 Hz (or 1e300 Hz) the
      // two are the same distance away, so no polynomial passes through both.
      {"eardrum points too close",
       [&] {
         const double f[] = {1000, std::nextafter(1000.0, 2000.0), 2000};
         const double high[] = {18000};
         sonabrik::excitation_pattern(sonabrik::tones(high, level), sonabrik::field::headphones,
                                      sonabrik::make_eardrum_table(f, level_3));
       },
       "cannot be interpolated at 18000 Hz"},
      {"eardrum far frequency",
       [&] {
         const double f[] = {125, 250, 500};
         sonabrik::eardrum_correction_db(sonabrik::make_eardrum_table(f, level_3), 1e300);
       },
       "cannot be interpolated at 1e+300 Hz"},
      {"eardrum far component",
       [&] {
         const double f[] = {125, 250, 500};
         // 1e300 is a finite number, so tones takes it, and the refusal comes from the corrections
         // when they interpolate the table at that frequency.
         const double far[] = {1e300};
         sonabrik::corrected(sonabrik::tones(far, level), sonabrik::field::headphones,
                             sonabrik::make_eardrum_table(f, level_3));
       },
       "cannot be interpolated at 1e+300 Hz"},
      {"eardrum at no frequency",
       [&] {
         const double f[] = {125, 250, 500};
         sonabrik::eardrum_correction_db(sonabrik::make_eardrum_table(f, level_3), std::nan(""));
       },
       "the frequency of an eardrum correction is not a finite number: nan"},
      {"third octave infinite",
       [] {
         std::vector<double> levels(26, -100.0);
         // Index 13 is band 14, and the message counts the bands from 1.
         levels[13] = INFINITY;
         sonabrik::third_octaves(levels);
       },
       "the level of band 14 is infinite"},
      // 24.673 (4.368 f / 1000 + 1) is not above 0 from f = -228.94 Hz down.
      {"width negative", [] { sonabrik::erb_width_hz(-1e308); }, "erb_width_hz: -1e+308 Hz lies"},
      {"frequency of -inf", [] { sonabrik::erb_frequency_hz(-INFINITY); },
       "erb_frequency_hz: -inf is not a finite number"},
      {"number of nan", [] { sonabrik::erb_number(std::nan("")); },
       "erb_number: nan Hz is not a finite number"},
      {"number below the scale", [] { sonabrik::erb_number(-300); },
       "erb_number: -300 Hz lies outside the scale"},
  };
  // The try block stands inside the loop, so a case that fails does not keep the later ones from
  // running. An exception of a type not derived from sonabrik::error is not caught here and fails
  // the test.
  for (const bad_input &b : bad) {
    try {
      b.call();
      ADD_FAILURE() << b.name << ": no error";
    } catch (const sonabrik::error &e) {
      EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos)
          << b.name << ": " << e.what();
    }
  }
}

TEST(LibraryScale, ErbNumbers) {
  EXPECT_NEAR(sonabrik::erb_number(1000), 15.595, 0.005);
  // By the rule 24.673 (4.368 f / 1000 + 1), 1000 Hz gives 24.673 * 5.368 = 132.44 Hz.
  EXPECT_NEAR(sonabrik::erb_width_hz(1000), 132.44, 0.005);
  EXPECT_NEAR(sonabrik::erb_frequency_hz(sonabrik::erb_number(1000)), 1000.0, 1e-9);
}

// The rows' text, whether a row's first columns come from the text made
// once for the grid or are written afresh: every number its shortest text
// (the ERB number the grid's decimal),
// for a pattern on the grid, one whose points are moved off it by an ulp,
// and one of another length, with and without a name, both separators.
TEST(PatternRows, EveryRowIsItsShortestTexts) {
  const sonabrik::pattern on = sonabrik::excitation_pattern(
      sonabrik::tones(std::vector<double>{1000.0, 1050.0}, std::vector<double>{60.0, 59.944444}));
  sonabrik::pattern off = on;
  // Every seventh frequency goes up by one ulp, and below every eleventh ERB number, starting at
  // point 3, goes down by one. Point 14 has both moved, so rows with either column, both or
  // neither off the grid are covered, side by side in one pattern.
  for (std::size_t n = 0; n < off.size(); n += 7)
    off[n].frequency_hz = std::nextafter(off[n].frequency_hz, 1e9);
  for (std::size_t n = 3; n < off.size(); n += 11)
    off[n].erb_number = std::nextafter(off[n].erb_number, 0.0);
  // Ten points that do lie on the grid, so that here the length alone differs from a full pattern.
  const std::vector<sonabrik::pattern_point> some(on.begin(), on.begin() + 10);
  const std::string name = "tone pair";
  for (const char sep : {',', '\t'}) {
    // The cast gives both entries of the list the same type; with a bare nullptr the loop's list
    // would have no single element type and would not compile.
    for (const std::string *named : {static_cast<const std::string *>(nullptr), &name}) {
      for (const std::span<const sonabrik::pattern_point> p :
           {std::span<const sonabrik::pattern_point>(on),
            std::span<const sonabrik::pattern_point>(off),
            std::span<const sonabrik::pattern_point>(some)}) {
        // The expected text is put together number by number, with no use of the grid's ready-made
        // text, so the two ways of writing a row are checked against one independent result.
        std::string expected;
        for (const auto &q : p)
          expected += (named != nullptr ? *named + sep : std::string()) +
                      sonabrik::shortest_text(q.frequency_hz) + sep +
                      sonabrik::shortest_text(sonabrik::erb_decimal(q.erb_number)) + sep +
                      sonabrik::shortest_text(q.level_db) + "\n";
        EXPECT_EQ(sonabrik::pattern_rows(p, sep, named), expected) << p.size();
      }
    }
  }
}

} // namespace

TEST(RmsRules, ByTheirNames) {
  EXPECT_EQ(sonabrik::rms_channels_rule_of("loudest"), sonabrik::rms_channels_rule::loudest);
  EXPECT_EQ(sonabrik::rms_channels_rule_of("pooled"), sonabrik::rms_channels_rule::pooled);
  EXPECT_EQ(sonabrik::rms_channels_rule_of("each"), sonabrik::rms_channels_rule::each);
  EXPECT_EQ(sonabrik::rms_band_rule_of("whole"), sonabrik::rms_band_rule::whole);
  EXPECT_EQ(sonabrik::rms_band_rule_of("analysed"), sonabrik::rms_band_rule::analysed);
  // Near misses: no name, a capital letter, another spelling and a trailing space. The match is
  // exact, so none of them may be taken for a rule.
  for (const char *other : {"", "Loudest", "analyzed", "whole "}) {
    EXPECT_FALSE(sonabrik::rms_channels_rule_of(other)) << other;
    EXPECT_FALSE(sonabrik::rms_band_rule_of(other)) << other;
  }
}
