#!/usr/bin/env bash
# The TensorFlow Lite files of the OCR direction classifier and recogniser, for the tests of the TensorFlow
# Lite backend: converted once per machine into the dependency cache by onnx2tf, in a private environment of
# its own (about 2.6 GB: TensorFlow and the ONNX tools) whose packages are pinned by version and hash, then
# rewritten for the TensorFlow Lite 2.9 runtime (scripts/ocr_tflite.py says how, and which shape and layout
# each file takes). Prints the folder that holds direction.tflite and recognition-320.tflite.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=setup-runtimes.sh
. "$here/setup-runtimes.sh"

# The converter and everything it needs, at the versions that its own pins ask for.
CONVERTER_REQUIREMENTS=(
  "absl-py==2.5.1 --hash=sha256:721200f2f0e9960f2ca9dc3a2a706b201f5f75d812c158f059cbbe29eeafbdb8"
  "ai-edge-litert==2.1.0 --hash=sha256:dcf7d79374ab467cec19f2edadd3beb243ad17833f8c5ad59bf76712bf1449b1"
  "astunparse==1.6.3 --hash=sha256:c2652417f2c8b5bb325c885ae329bdf3f86424075c4fd1a128674bc6fba4b8e8"
  "backports.strenum==1.2.8 --hash=sha256:fc297cb26971f7d5e15a478a06a78575197f81daea47975771b1aae996dcccf4"
  "certifi==2026.10.19.post1 --hash=sha256:1324c476b4811eff41a8bc2122cd0bbd4d9c7234c725446d99ab1612b3a7fdd2"
  "charset-normalizer==3.5.3 --hash=sha256:2a6f937e0b70133d1f826d0a253331b6fe1a4c874808cc12e16f2fb8177042f4"
  "coloredlogs==15.0.1 --hash=sha256:612ee75c546f53e92e70049c9dbfcc18c935a2b9a53b66085ce9ef6a6e5c0934"
  "flatbuffers==25.12.19 --hash=sha256:7634f50c427838bb021c2d66a3d1168e9d199b0607e6329399f04846d42e20b4"
  "gast==0.7.0 --hash=sha256:99cbf1365633a74099f69c59bd650476b96baa5ef196fec88032b00b31ba36f7"
  "google-pasta==0.2.0 --hash=sha256:b32482794a366b5366a32c92a9a9201b107821889935a02b3e51f6b432ea84ed"
  "grpcio==1.86.1 --hash=sha256:2b1e31093e4eeab549316de186392c2c7a88fe93d62b394ebe27db2a3a6af3a6"
  "h5py==3.11.0 --hash=sha256:52c416f8eb0daae39dabe71415cb531f95dce2d81e1f61a74537a50c63b28ab3"
  "humanfriendly==10.1 --hash=sha256:4b81ab6caae69668d04ba85f5446bf193a96e98ecc585ed211043892e912ac87"
  "idna==3.22 --hash=sha256:31a31af1332d71003834bba75d6ace36b5c68932a27e803d745d3fb0e78988e4"
  "json2onnx==2.0.3 --hash=sha256:4f43a8982d3611c6884b6a035e58e31f4f50c60d0b3ea00dc9a510ffa2328982"
  "keras==3.16.0 --hash=sha256:f79877ec97dd8c654dd1ac35f8ed4fa28f0bd35997789ee34d16543457089f88"
  "libclang==18.1.1 --hash=sha256:c533091d8a3bbf7460a00cb6c1a71da93bffe148f172c7d03b1c31fbf8aa2a0b"
  "Markdown==3.11.5 --hash=sha256:4bf779938bcae68e41a4dafe94d1162e15ceb29ef2812d2507642c82bc608151"
  "markdown-it-py==4.4.0 --hash=sha256:54aabf22be5c222fb6267aa11bed4c616658c7cee1ba0dc9bd87a1e3258395ad"
  "MarkupSafe==3.0.4 --hash=sha256:6da83a088f8ef93b2d483a8232a4dbf4d69d3d8496b568a03c56becac43e1808"
  "mdurl==0.1.2 --hash=sha256:84008a41e51615a49fc9966191ff91509e3c40b939176e643fd50a5c2196b8f8"
  "ml_dtypes==0.5.1 --hash=sha256:c09526488c3a9e8b7a23a388d4974b670a9a3dd40c5c8a61db5593ce9b725bab"
  "mpmath==1.3.0 --hash=sha256:a0b2b9fe80bbcd81a6647ff13108738cfb482d481d826cc0e02f5b35e5c88d2c"
  "namex==0.1.0 --hash=sha256:e2012a474502f1e2251267062aae3114611f07df4224b6e06334c57b0f2ce87c"
  "numpy==1.26.4 --hash=sha256:666dbfb6ec68962c033a450943ded891bed2d54e6755e35e5835d63f4f6931d5"
  "onnx==1.19.1 --hash=sha256:1839af08ab4a909e4af936b8149c27f8c64b96138981024e251906e0539d8bf9"
  "onnx2json==2.0.4 --hash=sha256:281d86a7b4e4b8e33c1972cfbde3a3d77ef7848074907ae5a8c8b901d0b50e82"
  "onnx2tf==1.29.24 --hash=sha256:dc8b5b1cdc13cbb0b55f4b1a19cfbc60939f334638c1a025885b4f1a7fed8ab5"
  "onnx_graphsurgeon==0.5.8 --hash=sha256:6f611ea29a8e4740fbab1aae52bf4c40b8b9918f8459058d20b99acc79fce121"
  "onnxoptimizer==0.4.2 --hash=sha256:f278dc846b7144b7bdd063d0838848bdf45ce2e35d205379f169ec77deb76d9e"
  "onnxruntime==1.23.0 --hash=sha256:3c681ab5ae4fce92d09f4a86ac088a18ea36f8739115b8abf55e557cb6729e97"
  "onnxsim==0.4.36 --hash=sha256:fa7596e6b806ed19077f7652788a50ee576c172b4d16d421f0593aef1a6fa4c4"
  "opencv-python==4.11.0.86 --hash=sha256:6b02611523803495003bd87362db3e1d2a0454a6a63025dc6658a9830570aa0d"
  "opt_einsum==3.4.0 --hash=sha256:69bb92469f86a1565195ece4ac0323943e83477171b91d24c35afe028a90d7cd"
  "optree==0.20.0 --hash=sha256:cd49b5a6066ebb027b37afa19f02d77e33067f33b0d5b7602b537e6892789d00"
  "packaging==26.4 --hash=sha256:81383611a09c1bc0b08b76e0fd5829d7c6824c65b27a6aee339da133f4233ea2"
  "protobuf==4.25.5 --hash=sha256:fe14e16c22be926d3abfcb500e60cab068baf10b542b8c858fa27e098123e331"
  "psutil==5.9.5 --hash=sha256:89518112647f1276b03ca97b65cc7f64ca587b1eb0278383017c2a0dcc26cbe4"
  "Pygments==2.21.1 --hash=sha256:25abec17e464ad42ce80606a0f2f9d9097c59868e168ec41f28620c1d74f15e6"
  "requests==2.32.5 --hash=sha256:2462f94637a34fd532264295e186976db0f5d453d1cdd31473c85a6a161affb6"
  "rich==15.0.0 --hash=sha256:33bd4ef74232fb73fe9279a257718407f169c09b78a87ad3d296f548e27de0bb"
  "sam4onnx==2.0.0 --hash=sha256:2e4194287f86d06ac76487416ea5a332c281beb90ce4b782f0cc2e9a5320ea4b"
  "sbi4onnx==1.0.7 --hash=sha256:44845074b09d466a8b004fd98c601ac1f0cd36635167c6b1991397a276eb08d6"
  "scc4onnx==1.0.7 --hash=sha256:5b4adde801fcac669478082c034c21939ad4ead62b401d83e869d6d604a3b1a3"
  "scs4onnx==1.0.18 --hash=sha256:38dcf757a498f579483ae5f8c7669df9c7c515be990dfe255a7c86a087aab77e"
  "sde4onnx==1.0.0 --hash=sha256:f77595bb7f97eaa72bf3068cea3e317d6affd140431021e6c380b9501a750ed2"
  "sed4onnx==1.0.5 --hash=sha256:db80a1c229d7783bed1c88efc868867bd0dfe7180605546d0b05f8aa15c2a50e"
  "setuptools==84.2.1 --hash=sha256:ca140b45d5325a9478f880e351484f62fef15f336462e449ca0c03c873d589c2"
  "simple_onnx_processing_tools==1.1.32 --hash=sha256:af575ff69b606822d6218a6c5e2224c15b424685ce998f1e4bab38f3968ee18d"
  "sio4onnx==1.0.3 --hash=sha256:d90744fb00c4e43b9e9411ab057e407c5b907f2a9cbae50638e6308c7713b75e"
  "sit4onnx==1.0.10 --hash=sha256:e6ebb0e9cd79692ee53bfdb973ccd5282bdbbe5a71d3bfcfcf46e56ae4e39a48"
  "six==1.17.0 --hash=sha256:4721f391ed90541fddacab5acf947aa0d3dc7d27b2e1e8eda2be8970586c3274"
  "sna4onnx==1.0.6 --hash=sha256:86dff8fdec51b31269b5d4bcaee6c8e6e9b3a1ed43c2e2ff2f6966e3e3eb86e0"
  "snc4onnx==1.0.14 --hash=sha256:0eb733b2f317636f8d5712ce369b6963d1f52f0f7e7f026fb3ca4c2abd960a9b"
  "snd4onnx==1.1.7 --hash=sha256:246c90e60ecae68dda9d50b5bc4edb401efdbd8dd0bab3ab8f340d4313451b46"
  "sne4onnx==2.0.1 --hash=sha256:d25597a0684884f3764ad06dc1e81d9e0e5892a8edf48dc538a992379701f164"
  "sng4onnx==2.0.1 --hash=sha256:3bcbdaf79c8c4f107a340802f9562620ac5b3c83b3b8e8d08a553276d754168f"
  "soa4onnx==1.0.5 --hash=sha256:375adcde040c8c4f0be75d6cac2c77ef3a2b8f926ddd885857b4ffc04cda9b63"
  "soc4onnx==1.0.2 --hash=sha256:e89a1b230eef184555489184588528bd2ca61197d5c842a466b00d931cca9961"
  "sod4onnx==1.0.0 --hash=sha256:3cfdf98ced67af0d87e13dbfbe673c03d3dd2aaf2a5c5577248fef89c9b0b183"
  "sog4onnx==1.0.17 --hash=sha256:6b912e312b3d45b3f17a9563301381602d947f24c505e46c43232365e50c0e9a"
  "sor4onnx==1.0.7 --hash=sha256:aca7a9b71bf0319415141332ccbd0c01fb8f7feb485e66a2342dda2104fd3e95"
  "spo4onnx==1.0.5 --hash=sha256:3275651f14b33fbb4fe6a3b8dd196acd6dd6ac5aa49829c129b1b487c2cb8c99"
  "ssc4onnx==1.0.8 --hash=sha256:6579d2315b142d0e23d40c7dc25bef6542e450b8e755a9f68693e58ccc9175db"
  "ssi4onnx==1.0.4 --hash=sha256:8e6d3593ea2f624d6ffab39117e22c162f547c30ea53dcbc1d4e7070674d5d9c"
  "svs4onnx==1.0.0 --hash=sha256:55cb7138866ca9a64931cc80068c6a1e0e7dce14ea8d27b125e0fa220282e05b"
  "sympy==1.14.0 --hash=sha256:e091cc3e99d2141a0ba2847328f5479b05d94a6635cb96148ccb3f34671bd8f5"
  "tensorboard==2.19.0 --hash=sha256:5e71b98663a641a7ce8a6e70b0be8e1a4c0c45d48760b076383ac4755c35b9a0"
  "tensorboard-data-server==0.7.2 --hash=sha256:ef687163c24185ae9754ed5650eb5bc4d84ff257aabdc33f0cc6f74d8ba54530"
  "tensorflow==2.19.0 --hash=sha256:390747786ac979809fa1cfcf6916220ef0bfed6b9e1b8c643b6b09184a868fe4"
  "tensorflow-io-gcs-filesystem==0.37.1 --hash=sha256:ee7c8ee5fe2fd8cb6392669ef16e71841133041fee8a330eff519ad9b36e4556"
  "termcolor==3.4.0 --hash=sha256:eacb73868bc126e423bce347b91a8bbe437851dd2ac6adaf917bfcb087b44d76"
  "tf_keras==2.19.0 --hash=sha256:4f339e800987b39d1548a8c76a7b33b6801a97ec7fcd89c299ec29741f7890bd"
  "tqdm==4.70.2 --hash=sha256:5420da0446299e28e4ffacbf567e78f76c304202c830ce2d8333284137ec592e"
  "typing_extensions==4.16.0 --hash=sha256:481caa481374e813c1b176ada14e97f1f67a4539ce9cfeb3f350d78d6370c2e8"
  "urllib3==2.8.1 --hash=sha256:12e17a1ecf5a4b92c85b50e43c624b039033bf0ffadb98f77cd8e53fa57b0435"
  "Werkzeug==3.1.9 --hash=sha256:6392e50c78460ba618e5b21f08a71f59c99ce99cdc6cf6e3dd7e6ccca8754fab"
  "wheel==0.48.0 --hash=sha256:3217dcc807155e45db462d7ef2431f5ddda0d7273b700d05a67b271ceb1287ab"
  "wrapt==2.5.2 --hash=sha256:0743950d3dda9940e56f81f5334ba051c4fe2e1421e4e4a4ef8eb8fb86a90894"
)

# The ONNX files come from the OCR models' folder, which keeps them beside the OpenVINO set.
onnx=$("$here/ocr-models.sh")
runtime=$(tflite_runtime)
converter=$(python_tool_env onnx2tf "${CONVERTER_REQUIREMENTS[@]}")

# The converter prints a line "ocr-tflite: ..." for each of the two files once it is checked.
convert_models() {
  local log="$OUT/convert.log"
  _checked() { grep -c '^ocr-tflite: ' "$log" 2>/dev/null; }
  _convert() {
    TF_CPP_MIN_LOG_LEVEL=2 "$converter/bin/python" "$here/ocr_tflite.py" "$onnx" "$OUT" \
      "$runtime/linux_amd64/libtensorflowlite_c.so" >"$log" 2>&1
  }
  if ! watch_progress "converting the OCR models to TensorFlow Lite" 2 files _checked _convert; then
    tail -n 30 "$log" >&2
    return 1
  fi
  grep '^ocr-tflite: ' "$log" | sed 's/^ocr-tflite: /vindral: /' >&2
}
key=$(printf '%s\n' "${CONVERTER_REQUIREMENTS[@]}" "$TFLITE_PACKAGE_SHA256" \
  "$(sha256sum "$here/ocr_tflite.py" "$onnx/ch_ppocr_mobile_v2.0_cls_infer.onnx" \
    "$onnx/ch_PP-OCRv4_rec_infer.onnx" | cut -d' ' -f1)" | sha256sum | cut -d' ' -f1)
cache_build ocr-tflite-1.4.2-r1 "$key" convert_models
