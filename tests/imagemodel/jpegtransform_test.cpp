// Lossless JPEG transformation: pixels and coefficients against jpegtran's
// results for every transform code, Exif rewriting, marker copying, and the
// safety of the file replacement on every kind of failure.
#include "JpegTransform.h"
#include "jpegtransform_util.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

using namespace jt;

namespace {

// The index is the transform code itself. The same number is part of the reference file names, so
// this order, the TRANSFORM_ values and the fixtures have to stay in step.
const char* const kCodeNames[8] = {"none",       "flip_h", "flip_v", "transpose",
                                   "transverse", "rot90",  "rot180", "rot270"};

// RefName("s420", 5, ".pnm") gives "s420_5.pnm", the s420 picture turned by 90 degrees.
std::string RefName(const std::string& source, int code, const char* ext) {
  return source + "_" + std::to_string(code) + ext;
}

size_t CountDifferences(const Bytes& a, const Bytes& b) {
  // Buffers of different length give the larger length, which cannot be 0, so a size mismatch is
  // not mistaken for equality.
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

void ExpectSamePicture(const Picture& want, const Picture& got) {
  EXPECT_EQ(want.width, got.width);
  EXPECT_EQ(want.height, got.height);
  EXPECT_EQ(want.components, got.components);
  // One count is reported instead of a failure per sample, which keeps the log readable when a
  // whole picture is wrong.
  EXPECT_EQ(0u, CountDifferences(want.pixels, got.pixels)) << "samples differ";
}

void ExpectSameCoefficients(const Coefficients& want, const Coefficients& got) {
  EXPECT_EQ(want.width, got.width);
  EXPECT_EQ(want.height, got.height);
  // This must be an ASSERT, as the loop uses the index of one list on the other.
  ASSERT_EQ(want.comps.size(), got.comps.size());
  for (size_t c = 0; c < want.comps.size(); ++c) {
    SCOPED_TRACE("component " + std::to_string(c));
    EXPECT_EQ(want.comps[c].h, got.comps[c].h);
    EXPECT_EQ(want.comps[c].v, got.comps[c].v);
    EXPECT_EQ(want.comps[c].widthInBlocks, got.comps[c].widthInBlocks);
    EXPECT_EQ(want.comps[c].heightInBlocks, got.comps[c].heightInBlocks);
    EXPECT_EQ(want.comps[c].quant, got.comps[c].quant);
    EXPECT_TRUE(want.comps[c].blocks == got.comps[c].blocks) << "coefficients differ";
  }
}

int CountSegments(const Bytes& jpeg, int marker, const char* prefix) {
  // The terminating zero is compared too, so "JFIF" needs five matching bytes. Shorter payloads
  // are ruled out before memcmp can read past their end.
  int n = 0;
  for (const Segment& s : ReadSegments(jpeg))
    if (s.marker == marker && s.payload.size() >= strlen(prefix) + 1 &&
        memcmp(s.payload.data(), prefix, strlen(prefix) + 1) == 0)
      ++n;
  return n;
}

// The result points into the list that was passed in, so callers keep that list in a variable for
// as long as they use the segment. A payload of just the six identifier bytes does not count as
// Exif.
const Segment* FindExifSegment(const std::vector<Segment>& segs) {
  for (const Segment& s : segs)
    if (s.marker == 0xE1 && s.payload.size() > 6 && memcmp(s.payload.data(), "Exif\0\0", 6) == 0) return &s;
  return nullptr;
}

// Every test works in a folder of its own inside the fixture folder, so that
// leftover temporary files can be seen.
class JpegTransformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Parameterised tests have slashes in their names. "AllCodes/ReferenceTest" and
    // "DecodesLikeJpegtran/s420_none" become one folder name with underscores, and different tests
    // get different folders.
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
      if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    dir_ = Fixture("work\\" + name);
    // A failed ASSERT in SetUp keeps the test body from running, so no test works on files left
    // from an earlier run.
    ASSERT_TRUE(ResetFolder(dir_)) << dir_;
  }

  std::string Path(const std::string& name) const { return dir_ + "\\" + name; }

  std::string Put(const std::string& name, const Bytes& data) {
    const std::string p = Path(name);
    EXPECT_TRUE(WriteBytes(p, data)) << p;
    return p;
  }

  static Bytes Source(const std::string& name) {
    Bytes b;
    // ASSERT needs a void function, so a missing fixture is only recorded here and the caller goes
    // on with an empty buffer. The first failure in the log is then the one that matters.
    EXPECT_TRUE(ReadBytes(Fixture(name), &b)) << "fixture missing: " << name;
    return b;
  }

  static Picture Reference(const std::string& pnm) {
    Picture p;
    EXPECT_TRUE(ReadPnm(Fixture(pnm), &p)) << "fixture missing: " << pnm;
    return p;
  }

  std::vector<std::string> Files() const { return ListFolder(dir_); }

  // An Exif payload for a source of w x h with the plain thumbnail.
  static ExifRecipe RecipeFor(uint32_t w, uint32_t h, bool big = false) {
    ExifRecipe s;
    s.bigEndian = big;
    s.pixelX = w;
    s.pixelY = h;
    s.thumbnail = Source("thumb.jpg");
    return s;
  }

  std::string dir_;
};

// --- Against the reference tool ------------------------------------------

class ReferenceTest : public JpegTransformTest,
                      public ::testing::WithParamInterface<std::tuple<const char*, int>> {};

TEST_P(ReferenceTest, DecodesLikeJpegtran) {
  const std::string source = std::get<0>(GetParam());
  const int code = std::get<1>(GetParam());
  // The source is kept in memory to show at the end that a transform to another file leaves its
  // input byte for byte as it was.
  const Bytes original = Source(source + ".jpg");
  const std::string in = Put("in.jpg", original);
  const std::string out = Path("out.jpg");

  ASSERT_EQ(JPEGX_OK, TransformJpegFile(out.c_str(), in.c_str(), code, 1));

  const Bytes ours = ReadBytesOrEmpty(out);
  Picture got;
  std::string error;
  ASSERT_TRUE(DecodeJpeg(ours, &got, &error)) << error;
  const Picture want = Reference(RefName(source, code, ".pnm"));
  ExpectSamePicture(want, got);

  // Equal pixels are not enough for a lossless transform, because rounding and clamping in the
  // decoder can hide a changed coefficient. The coefficients, block counts and quantisation tables
  // are therefore compared as well.
  Coefficients ourCoefs, refCoefs;
  ASSERT_TRUE(ReadCoefficients(ours, &ourCoefs));
  ASSERT_TRUE(ReadCoefficients(Source(RefName(source, code, ".jpg")), &refCoefs));
  ExpectSameCoefficients(refCoefs, ourCoefs);

  // The size query must predict the size that the transform really produces, trimming included.
  // The -1 values show whether it wrote anything.
  int w = -1, h = -1;
  ASSERT_EQ(JPEGX_OK, GetTransformedJpegSize(in.c_str(), &w, &h, code));
  EXPECT_EQ(want.width, w);
  EXPECT_EQ(want.height, h);

  EXPECT_EQ(1, CountSegments(ours, 0xE0, "JFIF"));
  EXPECT_TRUE(original == ReadBytesOrEmpty(in)) << "the source changed";
  // The exact folder listing also proves that no temporary file was left behind.
  EXPECT_EQ((std::vector<std::string>{"in.jpg", "out.jpg"}), Files());
}

INSTANTIATE_TEST_SUITE_P(
    AllCodes, ReferenceTest,
    ::testing::Combine(::testing::Values("s420", "s422", "s444", "gray", "gray22", "prog420"),
                       ::testing::Range(0, 8)),
    [](const ::testing::TestParamInfo<std::tuple<const char*, int>>& info) {
      // Six sources with eight codes make 48 tests, named like s420_rot90. The name may hold only
      // letters, digits and underscores.
      return std::string(std::get<0>(info.param)) + "_" + kCodeNames[std::get<1>(info.param)];
    });

TEST_F(JpegTransformTest, Rotating1001x750By90CutsRowsToWholeMcus) {
  const std::string in = Put("in.jpg", Source("s420.jpg"));
  int w = 0, h = 0;
  ASSERT_EQ(JPEGX_OK, GetTransformedJpegSize(in.c_str(), &w, &h, TRANSFORM_ROT_90));
  // The MCUs are 16 x 16 and 750 is 46 x 16 + 14. The incomplete bottom row would become the left
  // edge, where a JPEG cannot hold a partial MCU, so 14 rows go and 736 remain. The 1001 columns
  // become rows whose partial MCU lies at the bottom, which is allowed.
  EXPECT_EQ(736, w);
  EXPECT_EQ(1001, h);
  ASSERT_EQ(JPEGX_OK, TransformJpegFile(in.c_str(), in.c_str(), TRANSFORM_ROT_90, 1));
  Picture got;
  ASSERT_TRUE(DecodeJpeg(ReadBytesOrEmpty(in), &got));
  EXPECT_EQ(736, got.width);
  EXPECT_EQ(1001, got.height);
}

// The sample picture the program ships turns with its Exif data kept, as a
// user's first try from the browser would.
TEST_F(JpegTransformTest, TheShippedSampleTurnsWithItsExif) {
  // The sample is copied into the test folder first, since the transform works in place and would
  // otherwise overwrite the shipped file.
  const std::string in = Put("scene.jpg", ReadBytesOrEmpty(LUMORA_SOURCE_DIR "/samples/scene.jpg"));
  ASSERT_EQ(JPEGX_OK, TransformJpegFile(in.c_str(), in.c_str(), TRANSFORM_ROT_90, 1));
  Picture got;
  ASSERT_TRUE(DecodeJpeg(ReadBytesOrEmpty(in), &got));
  EXPECT_EQ(400, got.width);
  EXPECT_EQ(600, got.height);
}

// Transposing keeps the top left corner where it is, so partial MCUs on the right and bottom edges
// only change places and are still on an edge that allows them. This holds even for a picture
// smaller than one MCU.
TEST_F(JpegTransformTest, TransposeNeverTrims) {
  for (const char* s : {"s420", "s422", "gray22", "tiny420"}) {
    const Bytes src = Source(std::string(s) + ".jpg");
    Picture before;
    ASSERT_TRUE(DecodeJpeg(src, &before));
    const std::string in = Put("in.jpg", src);
    int w = 0, h = 0;
    ASSERT_EQ(JPEGX_OK, GetTransformedJpegSize(in.c_str(), &w, &h, TRANSFORM_TRANSPOSE)) << s;
    EXPECT_EQ(before.height, w) << s;
    EXPECT_EQ(before.width, h) << s;
  }
}

// --- Rotating a camera-like file on disk -----------------------------------

TEST_F(JpegTransformTest, RotatedFileKeepsEveryMarkerAndTurnsTheThumbnail) {
  // JFIF, Exif with thumbnail, an ICC-like APP2, XMP-like APP1, APP13 and a comment.
  ExifLayout exif = BuildExif(RecipeFor(1001, 750));
  // With true the Exif segment goes behind the JFIF segment, with false in front of the other
  // segments, directly after the start of the image.
  Bytes src = InsertApp1(Source("s420.jpg"), exif.payload, true);
  const Bytes icc(3000, 0x5A);
  // The zero is added as a single character, because a string built from a literal would end at
  // the first zero inside it.
  const std::string xmpText = std::string("http://ns.adobe.com/xap/1.0/") + '\0' + "<x:xmpmeta/>";
  src = AppendSegment(src, 0xE2, icc);
  src = AppendSegment(src, 0xE1, Bytes(xmpText.begin(), xmpText.end()));
  src = AppendSegment(src, 0xED, Bytes(100, 0x13));
  src = AppendSegment(src, 0xFE, Bytes{'h', 'e', 'l', 'l', 'o'});
  const std::string path = Put("photo.jpg", src);

  ASSERT_EQ(JPEGX_OK, TransformJpegFile(path.c_str(), path.c_str(), TRANSFORM_ROT_90, 1));
  const Bytes out = ReadBytesOrEmpty(path);

  Picture got;
  ASSERT_TRUE(DecodeJpeg(out, &got));
  // The reference was made from the source without the added segments. They do not touch the
  // picture data, so the same pixels are expected.
  ExpectSamePicture(Reference("s420_5.pnm"), got);
  EXPECT_EQ((std::vector<std::string>{"photo.jpg"}), Files());

  // The same APPn and COM segments in the same order; only the Exif one changed.
  std::vector<Segment> before, after;
  // Only APPn and comment segments are collected. Tables and frame headers are left out, as a
  // transform has to change some of them.
  for (const Segment& s : ReadSegments(src))
    if ((s.marker >= 0xE0 && s.marker <= 0xEF) || s.marker == 0xFE) before.push_back(s);
  for (const Segment& s : ReadSegments(out))
    if ((s.marker >= 0xE0 && s.marker <= 0xEF) || s.marker == 0xFE) after.push_back(s);
  // The sizes must agree before the lists are compared by index.
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(before[i].marker, after[i].marker) << i;
    if (i == 0) continue;  // JFIF: written by the encoder, checked below
    const bool isExif = FindExifSegment({before[i]}) != nullptr;
    if (!isExif) {
      EXPECT_TRUE(before[i].payload == after[i].payload) << "segment " << i;
    }
  }
  EXPECT_EQ(1, CountSegments(out, 0xE0, "JFIF"));

  const std::vector<Segment> segs = ReadSegments(out);
  const Segment* app1 = FindExifSegment(segs);
  ASSERT_NE(nullptr, app1);
  const ExifRead e = ReadExif(app1->payload);
  ASSERT_TRUE(e.ok);
  // The Exif size is that of the trimmed result, 736 x 1001, and not the 1001 x 750 that was
  // written into the recipe with the sides exchanged.
  EXPECT_EQ(736u, e.pixelX);
  EXPECT_EQ(1001u, e.pixelY);
  EXPECT_EQ("Lumora test", e.make);
  Picture thumb;
  ASSERT_TRUE(DecodeJpeg(e.thumbnail, &thumb));
  ExpectSamePicture(Reference("thumb_5.pnm"), thumb);
  // Tag 514 and the segment length describe the new thumbnail, which ends the segment.
  EXPECT_EQ(app1->payload.size(), 6 + size_t(e.thumbOffset) + e.thumbLength);
  // At least four bytes are needed for a start and an end marker. On an empty thumbnail the
  // subtractions below would wrap round.
  ASSERT_GE(e.thumbnail.size(), 4u);
  // FF D9 ends a JPEG. Finding it in the last two bytes shows that the stored length covers the
  // new thumbnail exactly.
  EXPECT_EQ(0xFF, e.thumbnail[e.thumbnail.size() - 2]);
  EXPECT_EQ(0xD9, e.thumbnail[e.thumbnail.size() - 1]);
}

// --- Exif rewriting for every code and both byte orders --------------------

class ExifCodeTest : public JpegTransformTest, public ::testing::WithParamInterface<std::tuple<bool, int>> {};

TEST_P(ExifCodeTest, DimensionsAndThumbnailFollowTheTransform) {
  // Both byte orders are tested because the parser reads the numbers in the order the header names
  // and must write the new values back in the same one.
  const bool big = std::get<0>(GetParam());
  const int code = std::get<1>(GetParam());
  const ExifLayout exif = BuildExif(RecipeFor(499, 333, big));
  // With false there is no JFIF segment ahead of the Exif data, which is how the test can tell
  // whether the encoder adds one of its own.
  const std::string path = Put("photo.jpg", InsertApp1(Source("s422.jpg"), exif.payload, false));

  ASSERT_EQ(JPEGX_OK, TransformJpegFile(path.c_str(), path.c_str(), code, 1));
  const Bytes out = ReadBytesOrEmpty(path);
  EXPECT_EQ((std::vector<std::string>{"photo.jpg"}), Files());

  const Picture want = Reference(RefName("s422", code, ".pnm"));
  Picture got;
  ASSERT_TRUE(DecodeJpeg(out, &got));
  ExpectSamePicture(want, got);

  // Exif first: no JFIF segment is added in front of it.
  const std::vector<Segment> segs = ReadSegments(out);
  ASSERT_FALSE(segs.empty());
  EXPECT_EQ(0xE1, segs[0].marker);
  EXPECT_EQ(0, CountSegments(out, 0xE0, "JFIF"));

  const ExifRead e = ReadExif(segs[0].payload);
  ASSERT_TRUE(e.ok);
  EXPECT_EQ(big, e.big);
  EXPECT_EQ(uint32_t(want.width), e.pixelX);
  EXPECT_EQ(uint32_t(want.height), e.pixelY);
  // The recipe stores the width as SHORT (3) and the height as LONG (4). This path writes the new
  // value in the type it finds, unlike the one without kept Exif, which turns both into LONG.
  EXPECT_EQ(3, e.pixelXType);  // the entries keep their types
  EXPECT_EQ(4, e.pixelYType);
  // The thumbnail starts where it did before, as nothing in front of it changes its length. Only
  // its own length and the segment length follow the new data.
  EXPECT_EQ(exif.thumbnail, e.thumbOffset);
  // Exif offsets count from the byte order mark, which lies behind the six identifier bytes, so 6
  // is added to get a position in the payload.
  EXPECT_EQ(segs[0].payload.size(), 6 + size_t(e.thumbOffset) + e.thumbLength);
  Picture thumb;
  ASSERT_TRUE(DecodeJpeg(e.thumbnail, &thumb));
  ExpectSamePicture(Reference(RefName("thumb", code, ".pnm")), thumb);
}

INSTANTIATE_TEST_SUITE_P(
    AllCodes, ExifCodeTest, ::testing::Combine(::testing::Bool(), ::testing::Range(0, 8)),
    [](const ::testing::TestParamInfo<std::tuple<bool, int>>& info) {
      // Two byte orders with eight codes make 16 tests. MM and II are the marks that TIFF uses for
      // big and little endian.
      return std::string(std::get<0>(info.param) ? "MM_" : "II_") + kCodeNames[std::get<1>(info.param)];
    });

TEST_F(JpegTransformTest, JfifBeforeExifIsNotDuplicated) {
  const ExifLayout exif = BuildExif(RecipeFor(499, 333));
  const std::string path = Put("photo.jpg", InsertApp1(Source("s422.jpg"), exif.payload, true));
  ASSERT_EQ(JPEGX_OK, TransformJpegFile(path.c_str(), path.c_str(), TRANSFORM_ROT_270, 1));
  const Bytes out = ReadBytesOrEmpty(path);
  EXPECT_EQ(1, CountSegments(out, 0xE0, "JFIF"));
  const std::vector<Segment> segs = ReadSegments(out);
  // The second segment is read by index below, so there must be at least two.
  ASSERT_GE(segs.size(), 2u);
  EXPECT_EQ(0xE0, segs[0].marker);
  const ExifRead e = ReadExif(segs[1].payload);
  ASSERT_TRUE(e.ok);
  const Picture want = Reference("s422_7.pnm");
  EXPECT_EQ(uint32_t(want.width), e.pixelX);
  EXPECT_EQ(uint32_t(want.height), e.pixelY);
  Picture thumb;
  ASSERT_TRUE(DecodeJpeg(e.thumbnail, &thumb));
  ExpectSamePicture(Reference("thumb_7.pnm"), thumb);
}

TEST_F(JpegTransformTest, Ifd0AnywhereInTheSegmentIsRead) {
  ExifRecipe recipe = RecipeFor(259, 183, true);
  // IFD0 usually follows the 8-byte header directly. At 40 it is found only by a reader that
  // follows the offset in the header instead of assuming the usual place.
  recipe.ifd0Offset = 40;
  const ExifLayout exif = BuildExif(recipe);
  const std::string path = Put("photo.jpg", InsertApp1(Source("s444.jpg"), exif.payload, false));
  ASSERT_EQ(JPEGX_OK, TransformJpegFile(path.c_str(), path.c_str(), TRANSFORM_ROT_180, 1));
  const std::vector<Segment> segs = ReadSegments(ReadBytesOrEmpty(path));
  const Segment* app1 = FindExifSegment(segs);
  ASSERT_NE(nullptr, app1);
  const ExifRead e = ReadExif(app1->payload);
  ASSERT_TRUE(e.ok);
  const Picture want = Reference("s444_6.pnm");
  EXPECT_EQ(uint32_t(want.width), e.pixelX);
  EXPECT_EQ(uint32_t(want.height), e.pixelY);
  Picture thumb;
  ASSERT_TRUE(DecodeJpeg(e.thumbnail, &thumb));
  ExpectSamePicture(Reference("thumb_6.pnm"), thumb);
}

TEST_F(JpegTransformTest, DataBehindTheThumbnailIsKept) {
  ExifRecipe recipe = RecipeFor(259, 183);
  // The turned thumbnail differs in length from the old one, so text stored behind it is at risk.
  // The description is read back through its own offset, which must still lead to the right bytes
  // after the rewrite.
  recipe.descriptionAfterThumbnail = "stored behind the thumbnail";
  const ExifLayout exif = BuildExif(recipe);
  const std::string path = Put("photo.jpg", InsertApp1(Source("s444.jpg"), exif.payload, false));
  ASSERT_EQ(JPEGX_OK, TransformJpegFile(path.c_str(), path.c_str(), TRANSFORM_TRANSVERSE, 1));
  const std::vector<Segment> segs = ReadSegments(ReadBytesOrEmpty(path));
  const Segment* app1 = FindExifSegment(segs);
  ASSERT_NE(nullptr, app1);
  const ExifRead e = ReadExif(app1->payload);
  ASSERT_TRUE(e.ok);
  EXPECT_EQ("stored behind the thumbnail", e.description);
  EXPECT_EQ("Lumora test", e.make);
  Picture thumb;
  ASSERT_TRUE(DecodeJpeg(e.thumbnail, &thumb));
  ExpectSamePicture(Reference("thumb_4.pnm"), thumb);
}

TEST_F(JpegTransformTest, WithoutKeepExifOnlyTheDimensionsChange) {
  const ExifLayout exif = BuildExif(RecipeFor(499, 333));
  const Bytes src = InsertApp1(Source("s422.jpg"), exif.payload, false);
  using Fn = std::function<int(const char*, const char*)>;
  // The two calls are alternative ways to the same result, so one set of checks serves both.
  const std::vector<std::pair<const char*, Fn>> calls = {
      {"TransformJpegFile", [](const char* d, const char* s) { return TransformJpegFile(d, s, TRANSFORM_ROT_90, 0); }},
      {"TransformJpegCoefficients",
       [](const char* d, const char* s) { return TransformJpegCoefficients(d, s, TRANSFORM_ROT_90); }},
  };
  for (const auto& call : calls) {
    SCOPED_TRACE(call.first);
    // The file is written anew for each call, because the previous one turned it in place.
    const std::string path = Put("photo.jpg", src);
    ASSERT_EQ(JPEGX_OK, call.second(path.c_str(), path.c_str()));
    const std::vector<Segment> segs = ReadSegments(ReadBytesOrEmpty(path));
    ASSERT_FALSE(segs.empty());
    EXPECT_EQ(0xE1, segs[0].marker);
    const ExifRead e = ReadExif(segs[0].payload);
    ASSERT_TRUE(e.ok);
    const Picture want = Reference("s422_5.pnm");
    EXPECT_EQ(uint32_t(want.width), e.pixelX);
    EXPECT_EQ(uint32_t(want.height), e.pixelY);
    // Both entries are LONG here, though the recipe wrote the width as SHORT. A value of either
    // type fits in the entry's four value bytes, so the change needs no extra room.
    EXPECT_EQ(4, e.pixelXType);
    EXPECT_EQ(4, e.pixelYType);
    // The picture is turned but the thumbnail keeps its old orientation, byte for byte. This is
    // the visible difference from a call that keeps the Exif data properly in step.
    EXPECT_TRUE(e.thumbnail == Source("thumb.jpg")) << "the thumbnail was changed";
    EXPECT_EQ(exif.payload.size(), segs[0].payload.size());
    EXPECT_EQ((std::vector<std::string>{"photo.jpg"}), Files());
  }
}

TEST_F(JpegTransformTest, SegmentThatIsNotTiffIsCopiedAsItIs) {
  Bytes payload = BuildExif(RecipeFor(259, 183)).payload;
  // Bytes 6 and 7 are the byte order mark, just behind the identifier. With "XX" the segment still
  // looks like Exif by its identifier, but holds no TIFF data. That is no error: it is passed on
  // unread, while damage behind a valid mark makes the transform fail.
  payload[6] = 'X';
  payload[7] = 'X';
  const std::string path = Put("photo.jpg", InsertApp1(Source("s444.jpg"), payload, false));
  ASSERT_EQ(JPEGX_OK, TransformJpegFile(path.c_str(), path.c_str(), TRANSFORM_ROT_90, 1));
  const std::vector<Segment> segs = ReadSegments(ReadBytesOrEmpty(path));
  const Segment* app1 = FindExifSegment(segs);
  ASSERT_NE(nullptr, app1);
  EXPECT_TRUE(app1->payload == payload);
}

// The new APP1 must fit the 16-bit segment length: the noisy thumbnail grows
// when it is coded again, so a segment close to the limit overflows.
TEST_F(JpegTransformTest, NewApp1LongerThan65535BytesIsRefused) {
  const Bytes big = Source("thumbbig.jpg");
  // The MakerNote serves as padding: its length sets the size of the payload while the thumbnail
  // stays the same.
  auto build = [&](size_t pad) {
    ExifRecipe recipe = RecipeFor(259, 183);
    recipe.thumbnail = big;
    recipe.makerNoteBytes = pad;
    return BuildExif(recipe).payload;
  };
  // How long the turned thumbnail is.
  const std::string probe = Put("probe.jpg", InsertApp1(Source("s444.jpg"), build(0), false));
  ASSERT_EQ(JPEGX_OK, TransformJpegFile(probe.c_str(), probe.c_str(), TRANSFORM_ROT_90, 1));
  const std::vector<Segment> probeSegs = ReadSegments(ReadBytesOrEmpty(probe));
  ASSERT_FALSE(probeSegs.empty());
  // The length of the turned thumbnail depends on the encoder, so it is measured with a trial run
  // and not written down as a constant.
  const size_t turned = ReadExif(probeSegs[0].payload).thumbLength;
  ASSERT_GT(turned, big.size()) << "the test needs a thumbnail that grows";
  // The trial file has to go, as the folder listings below expect photo.jpg alone.
  ASSERT_TRUE(DeleteFileA(probe.c_str()));

  // Payload sizes whose rewritten segment is 65535 (fits) and 65536 bytes long.
  const size_t base = build(1).size() - 1;  // a MakerNote of n bytes adds n
  for (size_t newLength : {size_t(65535), size_t(65536)}) {
    SCOPED_TRACE(newLength);
    // The segment length counts its own two bytes, so 65535 leaves 65533 for the payload.
    const size_t target = newLength - 2;  // payload without the length field
    // The rewritten payload is the old one less the old thumbnail plus the turned one. Solved for
    // the old payload this is target + big - turned, and taking off base leaves the MakerNote
    // length. With lengths of 1000 and 1200, say, the source is 200 bytes below the target.
    const Bytes payload = build(target + big.size() - turned - base);
    ASSERT_EQ(target, payload.size() - big.size() + turned);
    // The source itself has to fit into a segment. Only the rewritten one may cross the limit, or
    // the test would not reach the check it is meant for.
    ASSERT_LE(payload.size(), 65533u);
    const Bytes src = InsertApp1(Source("s444.jpg"), payload, false);
    const std::string path = Put("photo.jpg", src);
    const int r = TransformJpegFile(path.c_str(), path.c_str(), TRANSFORM_ROT_90, 1);
    EXPECT_EQ((std::vector<std::string>{"photo.jpg"}), Files());
    if (newLength == 65535) {
      ASSERT_EQ(JPEGX_OK, r);
      const std::vector<Segment> segs = ReadSegments(ReadBytesOrEmpty(path));
      ASSERT_FALSE(segs.empty());
      EXPECT_EQ(target, segs[0].payload.size());
    } else {
      // One byte over the limit fails the whole transform. The segment is neither cut nor dropped,
      // and the file on disk stays as it was.
      EXPECT_EQ(JPEGX_ERR_JPEG, r);
      EXPECT_TRUE(src == ReadBytesOrEmpty(path)) << "the original changed";
    }
  }
}

// --- Damaged Exif data -------------------------------------------------------

struct ExifDamage {
  const char* name;
  // The function gets the layout with the positions of the directories and entries, so it can
  // damage one field and leave the others valid.
  std::function<void(ExifLayout&)> apply;
  bool structural = true;  // found by the Exif walk itself, not only when the thumbnail is turned
};

class ExifDamageTest : public JpegTransformTest, public ::testing::WithParamInterface<ExifDamage> {};

TEST_P(ExifDamageTest, IsAnErrorAndLeavesTheFileAlone) {
  ExifLayout exif = BuildExif(RecipeFor(259, 183));
  GetParam().apply(exif);

  // ParseExifHeader writes the new dimensions into the buffer it reads, so it works on a copy that
  // can be compared with the damaged original.
  Bytes copy = exif.payload;
  ExifInfo info;
  // These are the sizes a 90 degree turn of the 259 x 183 picture gives. Its MCUs are 8 x 8 and
  // 183 is 22 x 8 + 7, so 176 rows are left.
  info.NewWidth = 176;
  info.NewHeight = 259;
  if (GetParam().structural) {
    EXPECT_EQ(JPEGX_ERR_JPEG, ParseExifHeader(copy.data(), copy.size(), &info));
    // The parser must not write before it has walked the whole structure. Otherwise damage found
    // late would leave a half-changed payload.
    EXPECT_TRUE(copy == exif.payload) << "the payload was written to";
  } else {
    // The directories are intact and the parser only notes where the thumbnail lies. The error
    // comes later, when the transform tries to turn it.
    EXPECT_EQ(JPEGX_OK, ParseExifHeader(copy.data(), copy.size(), &info));
  }

  const Bytes src = InsertApp1(Source("s444.jpg"), exif.payload, false);
  const std::string path = Put("photo.jpg", src);
  // Whichever stage finds the damage, the caller gets the same error code and the file is not
  // replaced.
  EXPECT_EQ(JPEGX_ERR_JPEG, TransformJpegFile(path.c_str(), path.c_str(), TRANSFORM_ROT_90, 1));
  EXPECT_TRUE(src == ReadBytesOrEmpty(path)) << "the original changed";
  EXPECT_EQ((std::vector<std::string>{"photo.jpg"}), Files());
}

// Positions given to Put16 and Put32 count from the TIFF header, so the payload size minus 6 is
// the end of the data. Within a 12-byte entry the type is at +2, the count at +4 and the value or
// offset at +8.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExifDamageTest,
    ::testing::Values(
        ExifDamage{"ifd1_links_back_to_ifd0", [](ExifLayout& e) { e.Put32(e.ifd1Next, e.ifd0); }},
        ExifDamage{"ifd1_links_to_itself", [](ExifLayout& e) { e.Put32(e.ifd1Next, e.ifd1); }},
        ExifDamage{"exif_pointer_to_ifd0", [](ExifLayout& e) { e.Put32(e.entry[34665] + 8, e.ifd0); }},
        ExifDamage{"interop_pointer_to_exif_ifd", [](ExifLayout& e) { e.Put32(e.entry[40965] + 8, e.exifIfd); }},
        ExifDamage{"ifd0_count_past_segment", [](ExifLayout& e) { e.Put16(e.ifd0, 5000); }},
        ExifDamage{"ifd1_count_past_segment", [](ExifLayout& e) { e.Put16(e.ifd1, 4095); }},
        ExifDamage{"ifd0_offset_past_segment",
                   [](ExifLayout& e) { e.Put32(4, uint32_t(e.payload.size() - 6)); }},
        ExifDamage{"ifd0_offset_wraps_32_bits", [](ExifLayout& e) { e.Put32(4, 0xFFFFFFFEu); }},
        ExifDamage{"ifd0_inside_header", [](ExifLayout& e) { e.Put32(4, 4); }},
        ExifDamage{"exif_pointer_past_segment", [](ExifLayout& e) { e.Put32(e.entry[34665] + 8, 0xFFFFFFF0u); }},
        ExifDamage{"value_past_segment",
                   [](ExifLayout& e) { e.Put32(e.entry[271] + 8, uint32_t(e.payload.size() - 6 - 4)); }},
        ExifDamage{"count_times_size_wraps_32_bits",
                   [](ExifLayout& e) {
                     e.Put16(e.entry[271] + 2, 4);  // LONG: 4 x 0x40000001 is 4 in 32 bits
                     // A 32-bit product of 4 looks like a value held inside the entry itself, for
                     // which no offset would be checked. Only a wider multiplication sees the real
                     // size of 0x100000004 bytes.
                     e.Put32(e.entry[271] + 4, 0x40000001u);
                   }},
        ExifDamage{"unknown_type", [](ExifLayout& e) { e.Put16(e.entry[274] + 2, 0); }},
        ExifDamage{"exif_pointer_not_a_long", [](ExifLayout& e) { e.Put16(e.entry[34665] + 2, 2); }},
        ExifDamage{"thumbnail_longer_than_segment",
                   [](ExifLayout& e) { e.Put32(e.entry[514] + 8, uint32_t(e.payload.size())); }},
        ExifDamage{"thumbnail_offset_wraps_32_bits", [](ExifLayout& e) { e.Put32(e.entry[513] + 8, 0xFFFFFF00u); }},
        ExifDamage{"thumbnail_over_ifd1", [](ExifLayout& e) { e.Put32(e.entry[513] + 8, e.ifd1); }},
        ExifDamage{"thumbnail_not_a_jpeg",
                   [](ExifLayout& e) { memset(e.payload.data() + 6 + e.thumbnail, 0x11, 64); }, false},
        ExifDamage{"thumbnail_cut_short",
                   [](ExifLayout& e) {
                     // The thumbnail is the last thing in the payload, so the distance from its
                     // start to the end is its length. With half of that the entry is still valid
                     // and only the decoder notices that data is missing.
                     const uint32_t half = uint32_t(e.payload.size() - 6 - e.thumbnail) / 2;
                     e.Put32(e.entry[514] + 8, half);
                   },
                   false}),
    [](const ::testing::TestParamInfo<ExifDamage>& info) { return std::string(info.param.name); });

// --- Damaged or unusable input files ---------------------------------------

struct BadInput {
  const char* name;
  std::function<Bytes(const Bytes&)> make;  // from a good JPEG
  // The code tells two cases apart: JPEGX_ERR_FILE when no JPEG start is found in the file, and
  // JPEGX_ERR_JPEG when one is found but what follows cannot be used.
  int expected;
};

// The length behind the marker counts its own two bytes, so i + 2 + length is the first byte of
// compressed data. With a marker at 600 and a length of 12 that is 614. The search begins behind
// the two bytes of the start marker.
size_t ScanStart(const Bytes& j) {
  for (size_t i = 2; i + 1 < j.size(); ++i)
    if (j[i] == 0xFF && j[i + 1] == 0xDA) return i + 2 + (size_t(j[i + 2]) << 8 | j[i + 3]);
  return 0;
}

// Returns the position of the marker itself, for a baseline (C0) or a progressive (C2) frame, so
// callers add their offsets to the 0xFF byte.
size_t FrameHeader(const Bytes& j) {
  for (size_t i = 2; i + 1 < j.size(); ++i)
    if (j[i] == 0xFF && (j[i + 1] == 0xC0 || j[i + 1] == 0xC2)) return i;
  return 0;
}

class BadInputTest : public JpegTransformTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(BadInputTest, LeavesSourceAndDestinationUnchanged) {
  // Each bad file goes through three calls: in place, onto an existing file, and through the plain
  // coefficient function. The codes differ so that the result does not hang on one transform.
  const Bytes bad = GetParam().make(Source("s420.jpg"));
  const std::string in = Put("in.jpg", bad);

  // In place.
  EXPECT_EQ(GetParam().expected, TransformJpegFile(in.c_str(), in.c_str(), TRANSFORM_ROT_90, 1));
  EXPECT_TRUE(bad == ReadBytesOrEmpty(in)) << "the original changed";
  EXPECT_EQ((std::vector<std::string>{"in.jpg"}), Files());

  // Onto another, existing file.
  const Bytes old = {'o', 'l', 'd'};
  const std::string out = Put("out.jpg", old);
  EXPECT_EQ(GetParam().expected, TransformJpegFile(out.c_str(), in.c_str(), TRANSFORM_ROT_270, 1));
  EXPECT_EQ(GetParam().expected, TransformJpegCoefficients(out.c_str(), in.c_str(), TRANSFORM_FLIP_H));
  EXPECT_TRUE(old == ReadBytesOrEmpty(out)) << "the destination changed";
  EXPECT_TRUE(bad == ReadBytesOrEmpty(in)) << "the source changed";
  EXPECT_EQ((std::vector<std::string>{"in.jpg", "out.jpg"}), Files());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputTest,
    ::testing::Values(
        BadInput{"truncated", [](const Bytes& j) { return Bytes(j.begin(), j.begin() + long(j.size() * 6 / 10)); },
                 JPEGX_ERR_JPEG},
        BadInput{"missing_eoi", [](const Bytes& j) { return Bytes(j.begin(), j.end() - 2); }, JPEGX_ERR_JPEG},
        BadInput{"header_only", [](const Bytes& j) { return Bytes(j.begin(), j.begin() + long(ScanStart(j))); },
                 JPEGX_ERR_JPEG},
        BadInput{"marker_inside_scan",
                 [](const Bytes& j) {
                   Bytes b = j;
                   // The end marker lands halfway through the compressed data, so the headers are
                   // good and the first MCUs decode while the rest have none. A partly decoded
                   // picture must not replace the original.
                   const size_t at = (ScanStart(j) + j.size()) / 2;
                   b[at] = 0xFF;
                   b[at + 1] = 0xD9;
                   return b;
                 },
                 JPEGX_ERR_JPEG},
        BadInput{"zero_width",
                 [](const Bytes& j) {
                   Bytes b = j;
                   const size_t sof = FrameHeader(j);
                   // Counted from the marker, the frame header has two marker bytes, two of
                   // length, one of precision and two of height. The width follows at 7 and 8,
                   // high byte first.
                   b[sof + 7] = 0;
                   b[sof + 8] = 0;
                   return b;
                 },
                 JPEGX_ERR_JPEG},
        BadInput{"empty_file", [](const Bytes&) { return Bytes(); }, JPEGX_ERR_FILE},
        BadInput{"not_a_jpeg", [](const Bytes&) { return Bytes(5000, 'x'); }, JPEGX_ERR_FILE},
        BadInput{"start_too_far_in", [](const Bytes& j) {
                   // 1500 bytes lie beyond the first kilobyte, within which the JPEG start is
                   // looked for, so the picture behind them is not found. The next test uses 700
                   // bytes and succeeds.
                   Bytes b(1500, 0);
                   b.insert(b.end(), j.begin(), j.end());
                   return b;
                 },
                 JPEGX_ERR_FILE}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

TEST_F(JpegTransformTest, JpegStartWithinTheFirstKilobyteIsFound) {
  Bytes b(700, 0x20);
  const Bytes j = Source("s444.jpg");
  b.insert(b.end(), j.begin(), j.end());
  const std::string in = Put("in.jpg", b);
  int w = 0, h = 0;
  // The size query and the transform both have to skip the leading bytes, or the program would
  // announce a size for a file it then refuses.
  ASSERT_EQ(JPEGX_OK, GetTransformedJpegSize(in.c_str(), &w, &h, TRANSFORM_ROT_180));
  const Picture want = Reference("s444_6.pnm");
  EXPECT_EQ(want.width, w);
  EXPECT_EQ(want.height, h);
  const std::string out = Path("out.jpg");
  ASSERT_EQ(JPEGX_OK, TransformJpegFile(out.c_str(), in.c_str(), TRANSFORM_ROT_180, 1));
  Picture got;
  ASSERT_TRUE(DecodeJpeg(ReadBytesOrEmpty(out), &got));
  ExpectSamePicture(want, got);
}

TEST_F(JpegTransformTest, TooSmallToTrimGivesEmptyResult) {
  const Bytes tiny = Source("tiny420.jpg");  // 12 x 12, MCU 16 x 16
  const std::string in = Put("in.jpg", tiny);
  const std::string out = Path("out.jpg");
  // These six codes move the right or the bottom edge to the left or top and so need whole MCUs
  // there. 12 is less than 16, which leaves none.
  for (int code : {TRANSFORM_FLIP_H, TRANSFORM_FLIP_V, TRANSFORM_TRANSVERSE, TRANSFORM_ROT_90, TRANSFORM_ROT_180,
                   TRANSFORM_ROT_270}) {
    SCOPED_TRACE(kCodeNames[code]);
    EXPECT_EQ(JPEGX_ERR_EMPTY, TransformJpegFile(out.c_str(), in.c_str(), code, 1));
    EXPECT_EQ(JPEGX_ERR_EMPTY, TransformJpegFile(in.c_str(), in.c_str(), code, 1));
    int w = -1, h = -1;
    // The size query treats this as a valid answer of 0, while the transform refuses to write an
    // empty picture. A caller of the query has to look at the sizes and not only at the result.
    EXPECT_EQ(JPEGX_OK, GetTransformedJpegSize(in.c_str(), &w, &h, code));
    EXPECT_TRUE(w == 0 || h == 0);
    // The failed calls must not create out.jpg either.
    EXPECT_EQ((std::vector<std::string>{"in.jpg"}), Files());
    EXPECT_TRUE(tiny == ReadBytesOrEmpty(in));
  }
  // With these two codes no edge has to be trimmed, so even a picture smaller than one MCU comes
  // through whole.
  for (int code : {TRANSFORM_NONE, TRANSFORM_TRANSPOSE}) {
    EXPECT_EQ(JPEGX_OK, TransformJpegFile(out.c_str(), in.c_str(), code, 1));
    Picture got;
    ASSERT_TRUE(DecodeJpeg(ReadBytesOrEmpty(out), &got));
    EXPECT_EQ(12, got.width);
    EXPECT_EQ(12, got.height);
  }
}

TEST_F(JpegTransformTest, BadArguments) {
  const std::string in = Put("in.jpg", Source("s444.jpg"));
  const std::string out = Path("out.jpg");
  EXPECT_EQ(JPEGX_ERR_ARG, TransformJpegFile(nullptr, in.c_str(), 5, 1));
  EXPECT_EQ(JPEGX_ERR_ARG, TransformJpegFile(out.c_str(), nullptr, 5, 1));
  EXPECT_EQ(JPEGX_ERR_ARG, TransformJpegFile("", in.c_str(), 5, 1));
  EXPECT_EQ(JPEGX_ERR_ARG, TransformJpegFile(out.c_str(), "", 5, 1));
  // Valid codes run from 0 to 7, and this call and the next take the first value outside at either
  // end.
  EXPECT_EQ(JPEGX_ERR_ARG, TransformJpegFile(out.c_str(), in.c_str(), 8, 1));
  EXPECT_EQ(JPEGX_ERR_ARG, TransformJpegFile(out.c_str(), in.c_str(), -1, 1));
  EXPECT_EQ(JPEGX_ERR_ARG, TransformJpegCoefficients(out.c_str(), nullptr, 5));
  int w = 7, h = 7;
  // The sizes are set to 0 even though the path is null, so a caller that ignores the result does
  // not work with leftover numbers.
  EXPECT_EQ(JPEGX_ERR_ARG, GetTransformedJpegSize(nullptr, &w, &h, 5));
  EXPECT_EQ(0, w);
  EXPECT_EQ(0, h);
  EXPECT_EQ(JPEGX_ERR_ARG, GetTransformedJpegSize(in.c_str(), nullptr, &h, 5));
  EXPECT_EQ(JPEGX_ERR_ARG, GetTransformedJpegSize(in.c_str(), &w, &h, 9));

  const std::string missing = Path("missing.jpg");
  EXPECT_EQ(JPEGX_ERR_FILE, TransformJpegFile(out.c_str(), missing.c_str(), 5, 1));
  w = h = 7;
  EXPECT_EQ(JPEGX_ERR_FILE, GetTransformedJpegSize(missing.c_str(), &w, &h, 5));
  EXPECT_EQ(0, w);
  const std::string text = Put("text.jpg", Bytes(100, 'a'));
  EXPECT_EQ(JPEGX_ERR_FILE, GetTransformedJpegSize(text.c_str(), &w, &h, 5));
  const Bytes whole = Source("s444.jpg");
  // Forty bytes hold the start of the JPEG but not its frame header. The file is therefore
  // recognised and then found damaged, unlike the text file above, in which no start is found.
  const std::string cut = Put("cut.jpg", Bytes(whole.begin(), whole.begin() + 40));
  EXPECT_EQ(JPEGX_ERR_JPEG, GetTransformedJpegSize(cut.c_str(), &w, &h, 5));
  // None of the failed calls has created out.jpg or left a temporary file.
  EXPECT_EQ((std::vector<std::string>{"cut.jpg", "in.jpg", "text.jpg"}), Files());
}

TEST_F(JpegTransformTest, DestinationThatCannotBeReplaced) {
  const Bytes src = Source("s444.jpg");
  const std::string in = Put("in.jpg", src);
  const std::string folder = Path("out.jpg");
  // A folder under the destination's name lets the transform itself succeed and makes only the
  // last step, the replacement, fail.
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  EXPECT_EQ(JPEGX_ERR_FILE, TransformJpegFile(folder.c_str(), in.c_str(), TRANSFORM_ROT_90, 1));
  EXPECT_NE(0u, GetFileAttributesA(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ((std::vector<std::string>{"in.jpg", "out.jpg"}), Files());
  // The temporary file must be neither beside the folder nor inside it.
  EXPECT_TRUE(ListFolder(folder).empty());

  // Here the parent folder is missing, so there is no place for the new file at all.
  const std::string nowhere = Path("no such folder\\out.jpg");
  EXPECT_EQ(JPEGX_ERR_FILE, TransformJpegFile(nowhere.c_str(), in.c_str(), TRANSFORM_ROT_90, 1));
  EXPECT_EQ((std::vector<std::string>{"in.jpg", "out.jpg"}), Files());
  EXPECT_TRUE(src == ReadBytesOrEmpty(in));
}

TEST_F(JpegTransformTest, ReadOnlyFileIsTurnedAndStaysReadOnly) {
  const std::string in = Put("in.jpg", Source("s444.jpg"));
  // Windows does not let a read-only file be overwritten, so the transform has to deal with the
  // attribute and set it again on the new file.
  ASSERT_TRUE(SetFileAttributesA(in.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
  ASSERT_EQ(JPEGX_OK, TransformJpegFile(in.c_str(), in.c_str(), TRANSFORM_ROT_90, 1));
  EXPECT_NE(0u, GetFileAttributesA(in.c_str()) & FILE_ATTRIBUTE_READONLY);
  Picture got;
  ASSERT_TRUE(DecodeJpeg(ReadBytesOrEmpty(in), &got));
  ExpectSamePicture(Reference("s444_5.pnm"), got);
  EXPECT_EQ((std::vector<std::string>{"in.jpg"}), Files());
  // The attribute is cleared because Windows also refuses to delete a read-only file, and the
  // folder is reset on the next run.
  SetFileAttributesA(in.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// --- The lenient dimension rewrite ------------------------------------------

TEST(AdjustExifDimensions, RewritesBothEntriesAsLong) {
  ExifRecipe recipe;
  recipe.pixelX = 100;
  recipe.pixelY = 50;
  for (bool big : {false, true}) {
    recipe.bigEndian = big;
    ExifLayout e = BuildExif(recipe);
    // The function takes the data from the byte order mark on, without the six identifier bytes,
    // and returns how many entries it rewrote.
    EXPECT_EQ(2, AdjustExifDimensions(e.payload.data() + 6, e.payload.size() - 6, 640, 480));
    const ExifRead r = ReadExif(e.payload);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(640u, r.pixelX);
    EXPECT_EQ(480u, r.pixelY);
    EXPECT_EQ(4, r.pixelXType);
    EXPECT_EQ(4, r.pixelYType);
  }
}

TEST(AdjustExifDimensions, LeavesDataThatDoesNotFitUntouched) {
  ExifRecipe recipe;
  recipe.pixelX = 100;
  recipe.pixelY = 50;
  struct Case {
    const char* name;
    std::function<void(ExifLayout&)> damage;
    size_t cut;  // bytes cut from the end
  };
  // An undamaged layout is needed only to work out the cut for the last case. That case passes
  // exifIfd + 1 bytes, so the data ends inside the two-byte entry count of the Exif directory.
  const ExifLayout good = BuildExif(recipe);
  const std::vector<Case> cases = {
      {"not_tiff", [](ExifLayout& e) { e.payload[6] = 'X'; }, 0},
      {"ifd0_at_64k", [](ExifLayout& e) { e.Put32(4, 65536); }, 0},
      {"ifd0_past_end", [](ExifLayout& e) { e.Put32(4, uint32_t(e.payload.size())); }, 0},
      {"exif_ifd_at_64k", [](ExifLayout& e) { e.Put32(e.entry[34665] + 8, 70000); }, 0},
      {"exif_ifd_with_one_entry", [](ExifLayout& e) { e.Put16(e.exifIfd, 1); }, 0},
      {"cut_before_exif_ifd", [](ExifLayout&) {}, good.payload.size() - 6 - good.exifIfd - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExifLayout e = BuildExif(recipe);
    c.damage(e);
    const Bytes before = e.payload;
    // The cut shortens only the length that is passed and not the buffer, so the comparison below
    // also covers bytes behind the stated end. A result of 0 means that no entry was changed.
    EXPECT_EQ(0, AdjustExifDimensions(e.payload.data() + 6, e.payload.size() - 6 - c.cut, 640, 480));
    EXPECT_TRUE(before == e.payload);
  }
}

TEST(ParseExifHeader, FillsTheThumbnailFields) {
  ExifRecipe recipe;
  recipe.pixelX = 100;
  recipe.pixelY = 50;
  // These bytes are no JPEG, which is fine here: the parser records where the thumbnail lies and
  // does not decode it.
  recipe.thumbnail = Bytes(300, 0xAB);
  recipe.bigEndian = true;
  ExifLayout e = BuildExif(recipe);
  ExifInfo info;
  info.NewWidth = 50;
  info.NewHeight = 96;
  ASSERT_EQ(JPEGX_OK, ParseExifHeader(e.payload.data(), e.payload.size(), &info));
  EXPECT_EQ(1, info.ByteOrder);
  EXPECT_EQ(e.thumbnail, info.ThumbnailOffset);
  EXPECT_EQ(300u, info.ThumbnailLength);
  // The entry fields hold the position of the value, 8 bytes into the 12-byte entry, so that a new
  // offset or length can be written straight there.
  EXPECT_EQ(e.entry[513] + 8, info.ThumbnailOffsetEntry);
  EXPECT_EQ(e.entry[514] + 8, info.ThumbnailLengthEntry);
  // App1Length is the length as the JPEG segment stores it, with its own two bytes included.
  EXPECT_EQ(uint32_t(e.payload.size() + 2), info.App1Length);
  EXPECT_FALSE(info.DataAfterThumbnail);
  const ExifRead r = ReadExif(e.payload);
  // A successful parse has already written the new dimensions into the payload, so a caller needs
  // no second step for them.
  EXPECT_EQ(50u, r.pixelX);
  EXPECT_EQ(96u, r.pixelY);
}

}  // namespace
