// Builds a graph from fuzzed configuration text and drives it through the public function table as a host
// would: inputs of every kind and shape, runs, and every getter with a buffer of the size the graph reported,
// in any order. The inference nodes find the tests' tiny models, the recognition nodes a small vocabulary.
// Every slot must answer with a code that its declaration names, and bad input must leave the graph usable:
// the inputs of its first good run, stored again after all the calls, must run well once more.
//
// Input: a selector byte, then either configuration text up to a zero byte (selector even) or bytes that
// compose a configuration from the node types, keys and names below (selector odd); the bytes after that
// script the host's calls. The corpus holds the tests' own configurations in the first form, and the
// pipelines that graph_seeds.py writes, one that works for each node type deep in a pipeline.
#include <fuzzer/FuzzedDataProvider.h>
#include <json/json.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "graph/NodeType.h"
#include "vindral.h"

namespace {

namespace fs = std::filesystem;
using vindral::GraphInterface;
using vindral::InputDesc;

// Every key that some node reads.
const char* const kKeys[] = {"alpha",
                             "anchorX",
                             "anchorY",
                             "backendType",
                             "batchSize",
                             "beta",
                             "bias",
                             "borderIndexs",
                             "borderType",
                             "boxThresh",
                             "channel",
                             "channelIndex",
                             "charNum",
                             "charnull",
                             "code",
                             "colsIndex",
                             "concatMode",
                             "count",
                             "cropMode",
                             "decomp",
                             "elemsize",
                             "equalProportion",
                             "equalProportionScaleMode",
                             "filterMode",
                             "fixedMultiple",
                             "height",
                             "heightIndex",
                             "imageMemThreshold",
                             "index",
                             "interpolationFlag",
                             "isClockWise",
                             "isDynamicHeight",
                             "isDynamicWidth",
                             "isIgnoreSmallImg",
                             "isUseMaxSideScale",
                             "kHeight",
                             "kWidth",
                             "layout",
                             "lutFileName",
                             "mathArithmetic",
                             "maxCandidates",
                             "maxHeight",
                             "maxLength",
                             "maxRatio",
                             "maxValue",
                             "maxWidth",
                             "minHeight",
                             "minLength",
                             "minSize",
                             "minWidth",
                             "modelFileNames",
                             "name",
                             "narrowSize",
                             "needPopData",
                             "needTranspose",
                             "precision",
                             "release",
                             "releaseInputData",
                             "rowsIndex",
                             "rtype",
                             "runtimePerspectiveMatrix",
                             "runtimeResizescale",
                             "scalarArray",
                             "scale",
                             "scaleFx",
                             "scaleFy",
                             "scaleLimitSize",
                             "scoreIndex",
                             "scoreThresh",
                             "shapeType",
                             "sideParam",
                             "sideRatio",
                             "tensorIndex",
                             "thresh",
                             "threshold",
                             "thresholdType",
                             "unclipRatio",
                             "useMaxPixelScale",
                             "usePoly",
                             "vocabularyFileName",
                             "wcharnull",
                             "width",
                             "widthIndex",
                             "wordIndexPaddingType",
                             "wordIndexPaddingValue"};

// The keys that each node type reads, in order, so that composed nodes pass their initialisation often.
struct TypeKeys {
  const char* type;
  std::vector<const char*> keys;
};
const TypeKeys kTypeKeys[] = {
    {"BoxesFromBitmapNode", {"boxThresh", "unclipRatio"}},
    {"CVMatToTensorNode", {"elemsize", "name", "layout"}},
    {"CVMatVecToTensorNode", {"elemsize", "batchSize", "name", "layout"}},
    {"CheckInputDataNode",
     {"maxWidth", "maxHeight", "minWidth", "minHeight", "minLength", "maxLength", "charnull", "wcharnull",
      "channel"}},
    {"CheckRuntimeMemNode", {"imageMemThreshold"}},
    {"ConcatNode", {"concatMode"}},
    {"ConvertToNode", {"rtype", "beta", "alpha", "useMaxPixelScale"}},
    {"CropNode",
     {"width", "height", "cropMode", "needPopData", "sideRatio", "sideParam", "isIgnoreSmallImg"}},
    {"CvArithmeticNode", {"mathArithmetic", "scalarArray"}},
    {"CvtColorNode", {"code"}},
    {"DilateNode", {"shapeType", "kWidth", "kHeight", "anchorX", "anchorY"}},
    {"FinalNode", {"release"}},
    {"InferenceNode", {"backendType", "precision", "modelFileNames"}},
    {"InputToCVMatNode", {"releaseInputData"}},
    {"Int32VectorToTensorNode", {"name", "layout"}},
    {"NMSNode", {"threshold", "scoreIndex", "borderIndexs", "runtimeResizescale"}},
    {"NormalizeByChannelNode", {"rtype", "scale", "bias"}},
    {"OCRBoxDetectDynamicPostNode",
     {"boxThresh", "scoreThresh", "unclipRatio", "maxCandidates", "minSize", "narrowSize", "usePoly",
      "runtimeResizescale"}},
    {"OCRBoxDetectPostNode",
     {"boxThresh", "scoreThresh", "unclipRatio", "maxCandidates", "minSize", "narrowSize", "usePoly"}},
    {"OCRDirectRecPostNode", {"threshold"}},
    {"OCRRecWithBoxPostNode", {"charNum", "maxRatio", "vocabularyFileName", "runtimePerspectiveMatrix"}},
    {"PaddingFixedMultipleNode", {"fixedMultiple", "borderType", "makeBorderType", "scalarArray"}},
    {"PaddingNode",
     {"width", "height", "borderType", "makeBorderType", "scalarArray", "isDynamicHeight", "isDynamicWidth"}},
    {"PaddingFilterMinNode",
     {"width", "height", "borderType", "makeBorderType", "scalarArray", "isDynamicHeight", "isDynamicWidth"}},
    {"PerspectiveTransformNode",
     {"interpolationFlag", "borderType", "decomp", "scalarArray", "runtimePerspectiveMatrix"}},
    {"ResizeNode",
     {"width", "height", "equalProportion", "equalProportionScaleMode", "isIgnoreSmallImg",
      "isUseMaxSideScale", "scaleFx", "scaleFy", "interpolationFlag", "scaleLimitSize",
      "runtimeResizescale"}},
    {"ResizeLimitSizeNode",
     {"width", "height", "equalProportion", "equalProportionScaleMode", "isIgnoreSmallImg",
      "isUseMaxSideScale", "scaleFx", "scaleFy", "interpolationFlag", "scaleLimitSize",
      "runtimeResizescale"}},
    {"RotateMatNode", {"isClockWise"}},
    {"TensorToCVMatNode", {"tensorIndex", "widthIndex", "heightIndex", "channelIndex"}},
    {"TensorToFloatTwoDimVecNode", {"rowsIndex", "colsIndex", "index", "tensorIndex", "needTranspose"}},
    {"TensorToFloatVecNode", {"index", "tensorIndex"}},
    {"ThresholdNode", {"thresh", "maxValue", "thresholdType"}},
    {"TransposeNode", {"count"}},
    {"TwoDimFloatDataFilterNode", {"scoreIndex", "threshold", "filterMode"}},
    {"WordIndexPaddingNode", {"maxLength", "wordIndexPaddingType", "wordIndexPaddingValue"}},
    {"WordToIndexNode", {"lutFileName"}},
};

const std::vector<const char*>& keysOf(const char* type) {
  static const std::vector<const char*> none;
  for (const TypeKeys& entry : kTypeKeys)
    if (std::strcmp(entry.type, type) == 0) return entry.keys;
  return none;
}

// Names of values, and text values of keys: stream names, resource files, layouts and output types.
const char* const kNames[] = {"image", "a", "b", "c", "outline", "x", "y", "scale", "matrix", "text"};
const char* const kTexts[] = {"affine.xml",
                              "affine.bin",
                              "affine.tflite",
                              "twoio.xml",
                              "twoio.bin",
                              "twoio.tflite",
                              "words.tflite",
                              "types.xml",
                              "types.bin",
                              "wide.xml",
                              "wide.bin",
                              "rank5.xml",
                              "rank5.bin",
                              "vocabulary.txt",
                              "lut.json",
                              "n",
                              "c",
                              "h",
                              "w",
                              "text",
                              "twoDimIntArray",
                              "float",
                              "int",
                              "bool",
                              "floatArray",
                              "RGB",
                              "BGRA",
                              "GRAY",
                              "",
                              "x"};

template <size_t N>
const char* pick(FuzzedDataProvider& in, const char* const (&table)[N]) {
  return table[in.ConsumeIntegralInRange<size_t>(0, N - 1)];
}

Json::Value fuzzedScalar(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 6)) {
    case 0:
    case 6:
      return in.ConsumeIntegralInRange(-2, 8);
    case 1:
      return in.ConsumeIntegral<int32_t>();
    case 2:
      return in.ConsumeFloatingPointInRange(-4.0, 4.0);
    case 3:
      return in.ConsumeBool();
    case 4:
      return pick(in, kTexts);
    default:
      return pick(in, kNames);
  }
}

Json::Value fuzzedValue(FuzzedDataProvider& in) {
  if (in.ConsumeIntegralInRange(0, 3) != 0) return fuzzedScalar(in);
  Json::Value list(Json::arrayValue);
  for (int count = in.ConsumeIntegralInRange(0, 5); count > 0; --count) list.append(fuzzedScalar(in));
  return list;
}

Json::Value fuzzedNames(FuzzedDataProvider& in) {
  Json::Value list(Json::arrayValue);
  for (int count = in.ConsumeIntegralInRange(0, 3); count > 0; --count) list.append(pick(in, kNames));
  return list;
}

/// A configuration of a start node, up to six fuzzed nodes and usually a final node, wired by shared names.
std::string composedConfiguration(FuzzedDataProvider& in) {
  Json::Value root;
  Json::Value& nodes = root["node"];
  Json::Value& executor = root["executor"];
  executor["executorType"] = in.ConsumeIntegralInRange(0, 15) == 0 ? "other" : "sequentialExecutor";
  Json::Value& sequence = executor["sequence"];
  nodes["start"]["nodeType"] = "StartNode";
  sequence.append("start");
  const int count = in.ConsumeIntegralInRange(1, 6);
  for (int i = 0; i < count; ++i) {
    const std::string name = "n" + std::to_string(i);
    Json::Value& node = nodes[name];
    const auto types = vindral::nodeTypeTable();
    const char* type = types[in.ConsumeIntegralInRange<size_t>(0, types.size() - 1)].typeName;
    node["nodeType"] = type;
    for (const char* key : keysOf(type))
      if (in.ConsumeIntegralInRange(0, 7) != 0) node[key] = fuzzedValue(in);
    for (int keys = in.ConsumeIntegralInRange(0, 2); keys > 0; --keys)
      node[pick(in, kKeys)] = fuzzedValue(in);
    Json::Value& wiring = executor["dataStream"][name];
    wiring["input"] = fuzzedNames(in);
    if (in.ConsumeIntegralInRange(0, 3) == 0) {
      Json::Value typed;
      typed["name"] = fuzzedNames(in);
      typed["type"] = pick(in, kTexts);
      wiring["multipleOutput"].append(typed);
    } else {
      wiring["output"] = fuzzedNames(in);
    }
    sequence.append(name);
  }
  if (in.ConsumeBool()) sequence.append("n0");
  if (in.ConsumeIntegralInRange(0, 3) != 0) {
    nodes["final"]["nodeType"] = "FinalNode";
    nodes["final"]["release"] = fuzzedNames(in);
    sequence.append("final");
  }
  return Json::writeString(Json::StreamWriterBuilder(), root);
}

/// The stream names a configuration mentions, beside the fixed ones, for the host's calls.
std::vector<std::string> namesOf(const std::string& text) {
  std::set<std::string> names(std::begin(kNames), std::end(kNames));
  Json::Value root;
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  if (reader->parse(text.data(), text.data() + text.size(), &root, &errors) && root.isObject()) {
    const Json::Value& streams = root["executor"]["dataStream"];
    for (const std::string& node :
         streams.isObject() ? streams.getMemberNames() : std::vector<std::string>{}) {
      const Json::Value& wiring = streams[node];
      if (!wiring.isObject()) continue;
      std::vector<const Json::Value*> lists{&wiring["input"], &wiring["output"]};
      for (const Json::Value& typed : wiring["multipleOutput"])
        if (typed.isObject()) lists.push_back(&typed["name"]);
      for (const Json::Value* list : lists) {
        if (!list->isArray()) continue;
        for (const Json::Value& name : *list)
          if (name.isString()) names.insert(name.asString());
      }
    }
  }
  return {names.begin(), names.end()};
}

/// Stops the run when a slot answers with a code outside the set that its declaration names. Any slot may
/// also answer 4: the guard's answer when memory runs out, which the sanitiser's allocator can bring about.
int32_t expect(int32_t code, std::initializer_list<int32_t> allowed, const char* slot) {
  const bool documented =
      code == vindral::Result_OutOfMemory || std::find(allowed.begin(), allowed.end(), code) != allowed.end();
  if (!documented) std::fprintf(stderr, "%s answered %d\n", slot, code);
  vindral::fuzz::check(documented, "every slot answers with a code that its declaration names");
  return code;
}

/// A copy of an input that the graph accepted, to store again after the fuzzed calls.
struct HeldInput {
  InputDesc desc{};
  std::vector<uint8_t> bytes;
};
using HeldInputs = std::map<std::string, HeldInput>;

/// What the host's calls leave behind: the inputs that were stored at the first run that succeeded.
struct Script {
  HeldInputs held;
  std::optional<HeldInputs> goodRun;
};

/// Stores `desc` (whose data is `size` bytes) under `name`, and keeps a copy when the graph accepts it.
void store(GraphInterface* graph, const std::string& name, InputDesc desc, const void* data, size_t size,
           Script& script) {
  const int32_t code = expect(graph->setInput(name.c_str(), &desc), {0, 5}, "setInput");
  if (code != 0) return;
  HeldInput copy{desc, {}};
  const auto* begin = static_cast<const uint8_t*>(data);
  copy.bytes.assign(begin, begin + size);
  script.held[name] = std::move(copy);
}

/// Folders that live as long as the process, in its scratch folder: the configuration's, and the resources
/// beside the models.
struct Place {
  fs::path folder;
  fs::path config;
  std::u16string configPath;
  std::u16string resources;
  std::u16string models = fs::path(VINDRAL_FUZZ_MODELS).u16string();

  Place() {
    folder = vindral::fuzz::scratchFolder();
    config = folder / "graph.json";
    configPath = config.u16string();
    fs::create_directory(folder / "resources");
    resources = (folder / "resources").u16string();
    std::ofstream(folder / "resources" / "vocabulary.txt") << "a\nb\nc\n1\n2\n";
    // The line recogniser's post-node reads a vocabulary of a fixed name and length.
    std::ofstream lines(folder / "resources" / "char_7999.txt");
    for (int word = 0; word < 7999; ++word) lines << "w" << word << '\n';
    std::ofstream(folder / "resources" / "lut.json") << R"({"a": 1, "b": 2, "ab": 3})";
  }
};

Place& place() {
  static Place instance;
  return instance;
}

/// Copies the value under `name` out through `getter` into a heap block of exactly the size the graph
/// reports for it, so that the sanitiser sees any write past that size.
template <typename Getter>
void copyOut(GraphInterface* graph, const std::string& name, Getter getter) {
  int32_t bytes = 0;
  if (expect(graph->getOutputByteSize(name.c_str(), &bytes), {0, 8}, "getOutputByteSize") != 0 || bytes < 0 ||
      bytes > (64 << 20))
    return;
  void* block = std::malloc(static_cast<size_t>(bytes) + (bytes == 0 ? 1 : 0));
  getter(block);
  std::free(block);
}

void setImage(GraphInterface* graph, const std::string& name, FuzzedDataProvider& in, Script& script) {
  InputDesc desc{};
  desc.kind = vindral::InputKind_Image;
  desc.height = in.ConsumeIntegralInRange(-1, 64);
  desc.width = in.ConsumeIntegralInRange(-1, 64);
  desc.channel = in.ConsumeIntegralInRange(-1, 5);
  desc.dim0 = in.ConsumeIntegralInRange(-1, 2);
  const int32_t row = desc.width * desc.channel;
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      desc.stride = 0;
      break;
    case 1:
      desc.stride = row;
      break;
    case 2:
      desc.stride = row + in.ConsumeIntegralInRange(1, 16);
      break;
    default:
      desc.stride = in.ConsumeIntegralInRange(-4, std::max(row, -4));
      break;
  }
  const int32_t stride = desc.stride > 0 ? desc.stride : row;
  const int64_t size = int64_t{std::max(desc.dim0, 1)} * std::max(desc.height, 0) * std::max(stride, 0);
  std::vector<uint8_t> pixels(static_cast<size_t>(std::max<int64_t>(size, 1)));
  // A pattern, with a seed from the input, rather than bytes of the input: pictures are large.
  uint32_t state = in.ConsumeIntegral<uint32_t>() | 1;
  for (uint8_t& pixel : pixels) {
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
    pixel = static_cast<uint8_t>(state);
  }
  desc.pData = in.ConsumeIntegralInRange(0, 15) == 0 ? nullptr : pixels.data();
  store(graph, name, desc, pixels.data(), pixels.size(), script);
}

void setWords(GraphInterface* graph, const std::string& name, FuzzedDataProvider& in, bool text,
              Script& script) {
  InputDesc desc{};
  desc.kind = text ? vindral::InputKind_Text : vindral::InputKind_Int32;
  std::vector<char16_t> units;
  std::vector<int32_t> words;
  const int count = in.ConsumeIntegralInRange(0, 24);
  for (int i = 0; i < count; ++i) {
    if (text) {
      units.push_back(in.ConsumeBool() ? static_cast<char16_t>(in.ConsumeIntegralInRange('a', 'c'))
                                       : in.ConsumeIntegral<char16_t>());
    } else {
      words.push_back(in.ConsumeBool() ? in.ConsumeIntegralInRange(-2, 64) : in.ConsumeIntegral<int32_t>());
    }
  }
  desc.length = in.ConsumeIntegralInRange(0, 7) == 0 ? in.ConsumeIntegralInRange(-2, 0) : count;
  desc.pData = text ? static_cast<const void*>(units.data()) : static_cast<const void*>(words.data());
  if (count == 0) desc.pData = nullptr;
  const size_t size = text ? units.size() * sizeof(char16_t) : words.size() * sizeof(int32_t);
  store(graph, name, desc, desc.pData, size, script);
}

void host(GraphInterface* graph, const std::vector<std::string>& names, FuzzedDataProvider& in,
          Script& script) {
  for (int calls = 0; calls < 64 && in.remaining_bytes() > 0; ++calls) {
    const std::string& name = names[in.ConsumeIntegralInRange<size_t>(0, names.size() - 1)];
    switch (in.ConsumeIntegralInRange(0, 11)) {
      case 0:
        setImage(graph, name, in, script);
        break;
      case 1:
        setWords(graph, name, in, true, script);
        break;
      case 2:
        setWords(graph, name, in, false, script);
        break;
      case 3:
        expect(graph->removeInput(name.c_str()), {0}, "removeInput");
        script.held.erase(name);
        break;
      case 4:
        if (expect(graph->run(), {0, 5, 7, 8}, "run") == 0 && !script.goodRun) {
          // The inputs still stored now: a getter may have taken one out since it was set.
          HeldInputs stored;
          for (const auto& [held, input] : script.held) {
            int32_t height, width, channel, dim0;
            if (graph->getInputShape(held.c_str(), &height, &width, &channel, &dim0) == 0)
              stored.emplace(held, input);
          }
          script.goodRun = std::move(stored);
        }
        break;
      case 5: {
        int32_t height, width, channel, dim0;
        expect(graph->getInputShape(name.c_str(), &height, &width, &channel, &dim0), {0, 8}, "getInputShape");
        break;
      }
      case 6: {
        int32_t size = 0;
        expect(graph->getOutputSize(name.c_str(), &size), {0, 8}, "getOutputSize");
        copyOut(graph, name, [&](void* block) {
          expect(graph->getOutput(name.c_str(), block), {0, 8}, "getOutput");
        });
        break;
      }
      case 7: {
        const int kind = in.ConsumeIntegralInRange(0, 3);
        copyOut(graph, name, [&](void* block) {
          if (kind == 0) expect(graph->getOutputImage(name.c_str(), block), {0, 8}, "getOutputImage");
          if (kind == 1) expect(graph->getOutputWString(name.c_str(), block), {0, 8}, "getOutputWString");
          if (kind == 2)
            expect(graph->getOutputFloats(name.c_str(), static_cast<float*>(block)), {0}, "getOutputFloats");
          if (kind == 3)
            expect(graph->getOutputInts(name.c_str(), static_cast<int32_t*>(block)), {0}, "getOutputInts");
        });
        break;
      }
      case 8: {
        int32_t i = 0;
        float f = 0;
        bool b = false;
        expect(graph->getInt(name.c_str(), &i), {0, 8}, "getInt");
        expect(graph->getFloat(name.c_str(), &f), {0, 8}, "getFloat");
        expect(graph->getBool(name.c_str(), &b), {0, 8}, "getBool");
        break;
      }
      case 9: {
        int32_t count = 0;
        expect(graph->getOutputCount(&count), {0}, "getOutputCount");
        for (int32_t index = -1; index <= count; ++index) {
          int32_t length = 0;
          if (expect(graph->getOutputNameLength(index, &length), {0, 7}, "getOutputNameLength") != 0 ||
              length <= 0)
            continue;
          std::vector<char> text(static_cast<size_t>(length));
          expect(graph->getOutputName(index, text.data()), {0}, "getOutputName");
        }
        break;
      }
      case 10: {
        size_t length = 0;
        if (expect(graph->getErrorMsgLength(&length), {0, 8}, "getErrorMsgLength") == 0 && length > 0) {
          std::vector<char> text(length);
          expect(graph->getErrorMsg(text.data()), {0, 8}, "getErrorMsg");
        }
        break;
      }
      default:
        expect(graph->reserved20(), {0}, "reserved20");
        expect(graph->reserved21(), {0}, "reserved21");
        break;
    }
  }
}

/// Stores `inputs` in place of every input of `names` and runs.
int32_t runWith(GraphInterface* graph, const std::vector<std::string>& names, const HeldInputs& inputs) {
  for (const std::string& name : names) graph->removeInput(name.c_str());
  for (const auto& [name, input] : inputs) {
    InputDesc desc = input.desc;
    desc.pData = input.bytes.data();
    if (graph->setInput(name.c_str(), &desc) != 0) return -1;
  }
  return graph->run();
}

/// A graph stays usable after bad input: when the inputs of its first good run succeed twice on a fresh graph
/// of the same configuration (so that neither what a first run leaves behind nor the run itself is what
/// failed), they succeed again on the graph that the fuzzed calls went through.
void expectStillUsable(GraphInterface* graph, const std::vector<std::string>& names, const HeldInputs& inputs,
                       const char16_t* const* directories) {
  GraphInterface* fresh = nullptr;
  if (createGraphByPath(directories, 2, place().configPath.c_str(), &fresh) != 0 || !fresh) return;
  const bool repeatable = runWith(fresh, names, inputs) == 0 && runWith(fresh, names, inputs) == 0;
  destroyGraph(&fresh);
  if (!repeatable) return;
  vindral::fuzz::check(runWith(graph, names, inputs) == 0,
                       "the inputs of a good run succeed again after the fuzzed calls, as on a fresh graph");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string config;
  size_t used = 0;
  if (data[0] % 2 == 0) {
    const auto* begin = reinterpret_cast<const char*>(data + 1);
    const auto* end = static_cast<const char*>(std::memchr(begin, 0, size - 1));
    config.assign(begin, end ? end : begin + size - 1);
    used = config.size() + (end ? 1 : 0);
  }
  FuzzedDataProvider in(data + 1 + used, size - 1 - used);
  if (data[0] % 2 != 0) config = composedConfiguration(in);

  Place& where = place();
  std::ofstream(where.config, std::ios::binary | std::ios::trunc) << config;
  const char16_t* directories[] = {where.resources.c_str(), where.models.c_str()};
  GraphInterface* graph = nullptr;
  if (expect(createGraphByPath(directories, 2, where.configPath.c_str(), &graph), {0, 1, 8},
             "createGraphByPath") != 0 ||
      !graph)
    return 0;
  const std::vector<std::string> names = namesOf(config);
  Script script;
  host(graph, names, in, script);
  if (script.goodRun) expectStillUsable(graph, names, *script.goodRun, directories);
  expect(destroyGraph(&graph), {0}, "destroyGraph");
  return 0;
}
