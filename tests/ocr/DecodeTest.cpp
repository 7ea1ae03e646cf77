#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "ocr/decode/CtcDecode.h"
#include "support/NodeHarness.h"
#include "support/TestSupport.h"

namespace vindral {
namespace {

/// The decoding rule written out literally: expf of every score less the maximum, the first largest wins.
int literalBestClass(const float* scores, int count) {
  float max = scores[0];
  for (int c = 1; c < count; ++c) max = std::max(max, scores[c]);
  int best = 0;
  float bestValue = -1.0f;
  for (int c = 0; c < count; ++c) {
    const float value = std::exp(scores[c] - max);
    if (value > bestValue) bestValue = value, best = c;
  }
  return best;
}

TEST(GreedyBestClass, AgreesWithTheLiteralRuleTiesAndNearTiesIncluded) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
  for (const float scale : {1.0f, 1e-3f, 1e-7f, 30.0f}) {
    for (int trial = 0; trial < 300; ++trial) {
      std::vector<float> scores(97);
      for (float& s : scores) s = uniform(random) * scale;
      // Plant a near-tie: an earlier score a few units below the later maximum.
      const size_t high = 50 + static_cast<size_t>(trial % 40), low = static_cast<size_t>(trial % 50);
      scores[high] = scale * 1.5f;
      scores[low] = scores[high];
      for (int k = 0; k < trial % 4; ++k) scores[low] = std::nextafter(scores[low], 0.0f);
      EXPECT_EQ(ocr::greedyBestClass(scores.data(), 97), literalBestClass(scores.data(), 97))
          << "scale " << scale << " trial " << trial;
    }
  }
  // Short rows, and ties in every place of a group of four: the first of the tying scores wins.
  for (int count = 1; count <= 21; ++count)
    for (int best = 0; best < count; ++best)
      for (int k = 1; k <= 3; ++k) {
        std::vector<float> row(static_cast<size_t>(count), 0.05f);
        row[static_cast<size_t>(best)] = 0.2f;
        const int low = best - k;
        if (low >= 0) {
          row[static_cast<size_t>(low)] = 0.2f;
          for (int step = 0; step < k; ++step)
            row[static_cast<size_t>(low)] = std::nextafter(row[static_cast<size_t>(low)], 0.0f);
        }
        EXPECT_EQ(ocr::greedyBestClass(row.data(), count), literalBestClass(row.data(), count))
            << count << " best " << best << " tie " << low;
      }
  const float equal[] = {0.2f, 0.7f, 0.7f};
  EXPECT_EQ(ocr::greedyBestClass(equal, 3), 1);
}

TEST(GreedyBestClass, PassesOverNaNsAndKeepsTheFirstOfEqualMaximaAtEveryLength) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // Every length up to a few vector widths, the maximum and the special values at every place.
  for (int count = 1; count <= 21; ++count)
    for (int at = 0; at < count; ++at) {
      std::vector<float> scores(static_cast<size_t>(count), 0.25f);
      scores[static_cast<size_t>(at)] = 0.5f;
      EXPECT_EQ(ocr::greedyBestClass(scores.data(), count), at) << count << " at " << at;
      scores.back() = std::max(scores.back(), 0.5f);  // an equal maximum later changes nothing
      EXPECT_EQ(ocr::greedyBestClass(scores.data(), count), at) << count << " at " << at;
      if (at > 0) {
        scores[0] = nan;  // a NaN first score is kept by the rule: nothing compares above it
        EXPECT_EQ(ocr::greedyBestClass(scores.data(), count), 0) << count << " at " << at;
        EXPECT_EQ(literalBestClass(scores.data(), count), 0);
        scores[0] = 0.25f;
        for (size_t k = static_cast<size_t>(at) + 1; k < scores.size(); k += 2) scores[k] = nan;
        EXPECT_EQ(ocr::greedyBestClass(scores.data(), count), at) << count << " at " << at;
        EXPECT_EQ(literalBestClass(scores.data(), count), at);
      }
      scores.assign(static_cast<size_t>(count), -0.0f);
      scores[static_cast<size_t>(at)] = 0.0f;  // +0 and −0 are equal: the first stays
      EXPECT_EQ(ocr::greedyBestClass(scores.data(), count), 0);
      // An infinite score wins, where the rule computed literally (NaN against 0 for the rest) would pass
      // it over for the first finite one.
      scores.assign(static_cast<size_t>(count), -inf);
      scores[static_cast<size_t>(at)] = inf;
      EXPECT_EQ(ocr::greedyBestClass(scores.data(), count), at);
    }
}

TEST(CtcHelpers, RunsAndReversal) {
  EXPECT_EQ(ocr::groupCharRuns({5, 5, 0, 5, 7}), (std::vector<std::pair<int, int>>{{0, 1}, {3, 3}, {4, 4}}));
  EXPECT_EQ(ocr::groupCharRuns({0, 0}), (std::vector<std::pair<int, int>>{}));
  EXPECT_EQ(ocr::groupCharRuns({3, 3, 0, 3}), (std::vector<std::pair<int, int>>{{0, 1}, {3, 3}}));
  EXPECT_EQ(ocr::reverseText(u"ab\U0001F600c"), u"c\U0001F600ba");  // the pair keeps its order
  EXPECT_EQ(ocr::reverseText(u"x\xDC00y"), u"y\xDC00x");            // a lone unit stays a unit
}

/// A recogniser output of `steps` × `classes` whose best class per step is `best` (score 0.9, others 0.1/N).
ZETensor scores(const std::vector<int>& best, int classes, bool classesInDim3,
                std::vector<float> values = {}) {
  ZETensor tensor;
  const int steps = static_cast<int>(best.size());
  tensor.params.type = TensorType_Float32;
  tensor.params.elemSize = 4;
  tensor.params.dims[1] = steps;
  tensor.params.dims[classesInDim3 ? 3 : 2] = classes;
  tensor.data = SharedBuffer::allocate(static_cast<size_t>(steps * classes) * sizeof(float));
  float* data = tensor.data.as<float>();
  for (int t = 0; t < steps; ++t) {
    for (int c = 0; c < classes; ++c) data[t * classes + c] = 0.1f / static_cast<float>(classes);
    data[t * classes + best[static_cast<size_t>(t)]] = values.empty() ? 0.9f : values[static_cast<size_t>(t)];
  }
  return tensor;
}

/// `count` vocabulary lines: "c0", "c1", ... with the given line ending.
std::string vocabularyText(int count, const std::string& ending) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += 'c';
    text += std::to_string(i);
    text.append(ending);
  }
  return text;
}

/// The vocabulary of the decoder's tests: an emoji (two code units), then c0 to c7997, with CR LF endings.
std::string emojiFirst() {
  std::string text = "\xF0\x9F\x98\x80\r\n";
  text.append(vocabularyText(7998, "\r\n"));
  return text;
}

class RecognizePost : public ::testing::Test {
 protected:
  int run(const std::vector<int>& best, int classes = 8000, const float* direction = nullptr) {
    stream.set("tensors", TensorVec{scores(best, classes, true)});
    if (direction) stream.set("direction", *direction);
    stream.set("char_7999.txt", vocabulary.u16string());
    test::NodeHarness& node = direction ? withDirection : plain;
    node.clearError();
    return node.run(stream);
  }
  std::u16string text() { return test::valueAt<std::u16string>(stream, "out"); }

  test::TempDir dir;
  std::filesystem::path vocabulary = dir.write("char_7999.txt", emojiFirst());
  test::NodeHarness plain{R"({"nodeType": "OCRRecognizePostNode"})",
                          {"tensors"},
                          {"out"},
                          {{{"typed"}, "text"}, {{"boxes"}, "twoDimIntArray"}, {{"score"}, "float"}}};
  test::NodeHarness withDirection{R"({"nodeType": "OCRRecognizePostNode"})", {"tensors", "direction"}};
  DataStream stream;
};

TEST_F(RecognizePost, CollapsesRepeatsAndBlanksAndLooksUpTheVocabulary) {
  ASSERT_EQ(run({5, 5, 5}), 0) << plain.error();
  EXPECT_EQ(text(), u"c3");  // class 5 is entry 4: the first line is the emoji, then c0, c1, ...
  EXPECT_EQ(stream.find("char_7999.txt"), nullptr);  // the first run takes the path
  EXPECT_EQ(test::valueAt<std::u16string>(stream, "typed"), u"c3");
  EXPECT_TRUE(test::valueAt<BoxList>(stream, "boxes").empty());
  EXPECT_EQ(stream.find("score"), nullptr);
  ASSERT_EQ(run({5, 0, 5}), 0);
  EXPECT_EQ(text(), u"c3c3");
  EXPECT_NE(stream.find("char_7999.txt"), nullptr);  // later runs leave it
  ASSERT_EQ(run({0, 0, 0}), 0);
  EXPECT_EQ(text(), u"");
  ASSERT_EQ(run({1, 6, 1}), 0);
  EXPECT_EQ(text(), u"\U0001F600c4\U0001F600");
}

TEST_F(RecognizePost, ANonZeroDirectionReversesTheTextKeepingSurrogatePairs) {
  for (const float direction : {180.0f, -180.0f, 0.0f, 0.0000005f}) {
    ASSERT_EQ(run({1, 2, 3}, 8000, &direction), 0) << withDirection.error();
    EXPECT_EQ(text(), std::fabs(direction) >= 1e-6f ? u"1c0c\U0001F600" : u"\U0001F600c0c1") << direction;
  }
}

TEST_F(RecognizePost, RefusesOutputsAndVocabulariesThatDoNotFit) {
  const test::CapturedLog log;
  EXPECT_EQ(run({1}, 7999), 8);
  EXPECT_EQ(plain.error(), "OcrRecognizePost node vocab_len != m_vocabSize + 1!");
  EXPECT_NE(stream.find("char_7999.txt"), nullptr);  // not looked at
  EXPECT_EQ(run({1}, 8001), 8);

  ZETensor shortData = scores({1, 1}, 8000, true);
  shortData.params.dims[1] = 3;  // claims a step more than it holds
  stream.set("tensors", TensorVec{shortData});
  plain.clearError();
  EXPECT_EQ(plain.run(stream), 8);
  EXPECT_EQ(plain.error(), "OcrRecognizePost node output tensor holds fewer floats than its dims!");
  ZETensor integers = scores({1}, 8000, true);
  integers.params.type = TensorType_Int32;
  stream.set("tensors", TensorVec{integers});
  plain.clearError();
  EXPECT_EQ(plain.run(stream), 8);
  EXPECT_EQ(plain.error(), "OcrRecognizePost node output tensor is not float32!");
  stream.set("tensors", TensorVec{});
  plain.clearError();
  EXPECT_EQ(plain.run(stream), 8);
  EXPECT_EQ(plain.error(), "OcrRecognizePost node inputTensors is empty!");
  EXPECT_EQ(withDirection.run(stream), 8);  // no direction value under the second name
  EXPECT_EQ(stream.find("out"), nullptr);

  for (const int lines : {7998, 8000}) {
    vocabulary = dir.write("short.txt", vocabularyText(lines, "\n"));
    EXPECT_EQ(run({1}), 8) << lines;
    EXPECT_EQ(plain.error(), "OcrRecognizePost node m_vocabulary.size() != m_vocabSize!");
  }
  vocabulary = dir.path() / "missing.txt";
  EXPECT_EQ(run({1}), 8);
  EXPECT_EQ(plain.error(), "OcrRecognizePost node open file failed!");
  // A last line without its line feed still counts, so a good file after all loads.
  std::string good = vocabularyText(7998, "\n");
  good.append("last");
  vocabulary = dir.write("good.txt", good);
  EXPECT_EQ(run({7999}), 0);
  EXPECT_EQ(text(), u"last");
}

class RecWithBox : public ::testing::Test {
 protected:
  int run(const std::vector<int>& best, cv::Size line, const cv::Mat& perspective,
          const float* direction = nullptr, std::vector<float> values = {}) {
    stream.set("tensors", TensorVec{scores(best, 10, false, std::move(values))});
    stream.set("line", cv::Mat(line, CV_8UC3, cv::Scalar(0)));
    stream.set("keys.txt", vocabulary.u16string());
    if (direction) stream.set("direction", *direction);
    test::NodeHarness& chosen = direction ? turned : node;
    chosen.clearError();
    chosen.runParams.erase("matrix");
    if (!perspective.empty()) chosen.runParams.set("matrix", perspective);
    return chosen.run(stream);
  }
  BoxList boxes() { return test::valueAt<BoxList>(stream, "boxes"); }

  static constexpr const char* kConfig =
      R"({"nodeType": "OCRRecWithBoxPostNode", "charNum": 10, "maxRatio": 10,
          "vocabularyFileName": "keys.txt", "runtimePerspectiveMatrix": "matrix"})";
  test::TempDir dir;
  std::filesystem::path vocabulary = dir.write("keys.txt", "a\nb\nc\nd\ne\nf\ng\nh\n");
  std::vector<MultipleOutput> typed{{{"text"}, "text"}, {{"boxes"}, "twoDimIntArray"}, {{"score"}, "float"}};
  test::NodeHarness node{kConfig, {"tensors", "line"}, {"ignored"}, typed};
  test::NodeHarness turned{kConfig, {"tensors", "line", "direction"}, {"ignored"}, typed};
  DataStream stream;
  cv::Mat identity = cv::Mat::eye(3, 3, CV_64F);
};

TEST_F(RecWithBox, SplitsTheLineHalfwayBetweenCharacters) {
  ASSERT_TRUE(node);
  // Steps 3, 3, 0, 3: two characters, runs [0, 1] and [3, 3]; 100 / 4 = 25 per step, so they meet at 62.5.
  ASSERT_EQ(run({3, 3, 0, 3}, {100, 10}, identity, nullptr, {0.8f, 0.5f, 0.9f, 0.6f}), 0) << node.error();
  EXPECT_EQ(test::valueAt<std::u16string>(stream, "text"), u"cc");
  EXPECT_FLOAT_EQ(test::valueAt<float>(stream, "score"), 0.7f);  // the counted steps: 0.8 and 0.6
  EXPECT_EQ(boxes(),
            (BoxList{{{0, 0}, {62, 0}, {62, 10}, {0, 10}}, {{62, 0}, {100, 0}, {100, 10}, {62, 10}}}));
  EXPECT_EQ(stream.find("ignored"), nullptr);   // only typed outputs
  EXPECT_EQ(stream.find("keys.txt"), nullptr);  // taken in every run

  // A 40 × 10 line filled only 0.4 of a frame of ratio 10: the step is 40 / (0.4 × 4) = 25 as well.
  ASSERT_EQ(run({3, 3, 0, 3}, {40, 10}, identity), 0);
  EXPECT_EQ(boxes()[0][1], (std::vector<int32_t>{62, 0}));
  EXPECT_EQ(boxes()[1][1], (std::vector<int32_t>{40, 0}));

  // Turned by 180 degrees: the first character's box starts at (W − b[1], 0).
  const float upsideDown = 180.0f;
  ASSERT_EQ(run({3, 3, 0, 3}, {100, 10}, identity, &upsideDown), 0) << turned.error();
  EXPECT_EQ(boxes()[0], (std::vector<std::vector<int32_t>>{{37, 0}, {100, 0}, {100, 10}, {37, 10}}));
  EXPECT_EQ(test::valueAt<std::u16string>(stream, "text"), u"cc");  // the text is never reversed

  // Through the inverse of a shift by (0.7, 1.2): −0.7 truncates to 0 and −1.2 to −1.
  cv::Mat shift = cv::Mat::eye(3, 3, CV_64F);
  shift.at<double>(0, 2) = 0.7;
  shift.at<double>(1, 2) = 1.2;
  ASSERT_EQ(run({3}, {100, 10}, shift), 0);
  EXPECT_EQ(boxes()[0][0], (std::vector<int32_t>{0, -1}));
}

TEST_F(RecWithBox, EmptyTextScoresOneAndRefusalsNameTheirCause) {
  ASSERT_EQ(run({0, 0}, {100, 10}, identity), 0);
  EXPECT_EQ(test::valueAt<std::u16string>(stream, "text"), u"");
  EXPECT_FLOAT_EQ(test::valueAt<float>(stream, "score"), 1.0f);
  EXPECT_TRUE(boxes().empty());

  const test::CapturedLog log;
  EXPECT_EQ(run({3}, {100, 10}, cv::Mat()), 8);  // no run parameter: no message
  EXPECT_EQ(node.error(), "");
  EXPECT_EQ(run({3}, {100, 10}, cv::Mat::zeros(3, 3, CV_64F)), 8);
  EXPECT_EQ(node.error(), "RecPost node perspective matrix is singular!");
  EXPECT_EQ(run({3}, {100, 10}, cv::Mat::eye(2, 3, CV_64F)), 8);
  EXPECT_EQ(node.error(), "RecPost node perspective matrix is not 3 x 3!");
  EXPECT_EQ(run({3}, {0, 10}, identity), 8);
  EXPECT_EQ(node.error(), "RecPost node pop input perspective failed!");
  cv::Mat far = cv::Mat::eye(3, 3, CV_64F);
  far.at<double>(0, 0) = 1e-12;  // the inverse stretches x beyond any int
  EXPECT_EQ(run({3}, {100, 10}, far), 8);
  EXPECT_EQ(node.error(), "RecPost node char box is out of range!");

  // The scores have charNum classes, are float32 and are no fewer than their dims say.
  ZETensor shortData = scores({3, 3}, 10, false);
  shortData.params.dims[1] = 3;
  ZETensor integers = scores({3}, 10, false);
  integers.params.type = TensorType_Int32;
  const std::pair<ZETensor, const char*> badScores[] = {
      {scores({3}, 9, false), "OcrRecWithBoxPost node vocab_len != m_vocabSize + 1!"},
      {shortData, "RecPost node output tensor holds fewer floats than its dims!"},
      {integers, "RecPost node output tensor is not float32!"},
  };
  for (const auto& [tensor, message] : badScores) {
    stream.set("tensors", TensorVec{tensor});
    stream.set("line", cv::Mat(10, 100, CV_8UC3, cv::Scalar(0)));
    stream.set("keys.txt", vocabulary.u16string());
    node.clearError();
    node.runParams.set("matrix", identity);
    EXPECT_EQ(node.run(stream), 8) << message;
    EXPECT_EQ(node.error(), message);
  }

  // An entry of two code units makes the text longer than the runs: 8 and no message.
  vocabulary = dir.write("keys.txt", "a\nb\ncc\nd\ne\nf\ng\nh\n");
  test::NodeHarness fresh{kConfig, {"tensors", "line"}, {"ignored"}, typed};
  stream.erase("text");
  stream.set("tensors", TensorVec{scores({3}, 10, false)});
  stream.set("line", cv::Mat(10, 100, CV_8UC1));
  stream.set("keys.txt", vocabulary.u16string());
  fresh.runParams.set("matrix", identity);
  EXPECT_EQ(fresh.run(stream), 8);
  EXPECT_EQ(fresh.error(), "");
  EXPECT_EQ(stream.find("text"), nullptr);

  vocabulary = dir.write("keys.txt", "a\nb\n");
  test::NodeHarness wrongSize{kConfig, {"tensors", "line"}, {"ignored"}, typed};
  stream.set("tensors", TensorVec{scores({3}, 10, false)});
  stream.set("line", cv::Mat(10, 100, CV_8UC1));
  stream.set("keys.txt", vocabulary.u16string());
  wrongSize.runParams.set("matrix", identity);
  EXPECT_EQ(wrongSize.run(stream), 8);
  EXPECT_EQ(wrongSize.error(), "RecPost node m_vocabulary.size() != m_vocabSize!");
  EXPECT_EQ(log.entries().back().function, "vindral::OcrRecWithBoxPostNode::fillCharacter");
}

}  // namespace
}  // namespace vindral
