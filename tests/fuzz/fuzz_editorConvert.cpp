// Converts arbitrary bytes as an editor workflow, and as node definitions for a fixed workflow.
// Any input must finish without a crash, a hang or a sanitizer report.
#include "workflow/UiConverter.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

namespace {

// Malformed text yields an empty object and no error. After editing one of the literals below,
// check that it still parses, or the fuzzer would go on with nothing in it.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Parsed on the first call and then shared by all later runs in the process, so the cost is not
// paid per input. The returned reference stays valid because the object is static.
const QJsonObject &nodeDefinitions()
{
    // Mixes the shapes an input spec can take: plain choice lists and COMBO options, an upload
    // flag, a declared control value, forceInput, the wildcard type, and a dynamic choice with one
    // ordered and one unordered option. Some classes leave out input_order. The class names have
    // to match the node types in sampleWorkflow(), or those nodes would have no definition to be
    // read with.
    static const QJsonObject info = parse(R"({
        "KSampler": {"input": {"required": {"model": ["MODEL"], "seed": ["INT", {"default": 0, "control_after_generate": true}],
                     "steps": ["INT", {"default": 20}], "cfg": ["FLOAT", {"default": 8.0}],
                     "sampler_name": [["euler", "dpmpp_2m"]], "scheduler": [["normal", "karras"]],
                     "positive": ["CONDITIONING"], "negative": ["CONDITIONING"], "latent_image": ["LATENT"],
                     "denoise": ["FLOAT", {"default": 1.0}]}},
                     "input_order": {"required": ["model", "seed", "steps", "cfg", "sampler_name", "scheduler",
                                                  "positive", "negative", "latent_image", "denoise"]}, "output": ["LATENT"]},
        "CLIPTextEncode": {"input": {"required": {"text": ["STRING", {"multiline": true}], "clip": ["CLIP"]}},
                           "input_order": {"required": ["text", "clip"]}, "output": ["CONDITIONING"]},
        "LoadImage": {"input": {"required": {"image": [["a.png"], {"image_upload": true}]}}, "output": ["IMAGE", "MASK"]},
        "SaveImage": {"input": {"required": {"images": ["IMAGE"], "filename_prefix": ["STRING", {"default": "ComfyUI"}]}},
                      "output": []},
        "ImageInvert": {"input": {"required": {"image": ["IMAGE"]}}, "output": ["IMAGE"]},
        "PreviewAny": {"input": {"required": {"source": ["*", {}]}}, "output": []},
        "LoadImageMask": {"input": {"required": {"image": [["a.png"], {"image_upload": true}], "channel": [["alpha", "red"]]}},
                          "output": ["MASK"]},
        "Tint": {"input": {"required": {"factor": ["FLOAT", {"default": 1.0, "forceInput": true}], "color": ["COLOR", {}],
                                        "stops": ["GRADIENT", {"default": "0:#000"}], "latent": ["LATENT", {"default": {}}],
                                        "flag": ["BOOLEAN"], "label": ["STRING"]}},
                 "input_order": {"required": ["factor", "color", "stops", "latent", "flag", "label"]}, "output": ["IMAGE"]},
        "Sampler": {"input": {"required": {"mode": ["COMFY_DYNAMICCOMBO_V3", {"options": [
                        {"key": "fine", "inputs": {"required": {"steps": ["INT", {"default": 20}], "noise_seed": ["INT"]},
                                                   "input_order": {"required": ["steps", "noise_seed"]}}},
                        {"key": "fast", "inputs": {"required": {"cfg": ["FLOAT", {"default": 1.0}]}}}]}],
                     "format": ["COMBO", {"options": ["auto", "mp4"]}]}, "optional": {"seed": ["INT"]}},
                    "output": ["LATENT"]}
    })");
    return info;
}

// Static for the same reason as the definitions; convert() gets the same unchanged workflow on
// each run.
const QJsonObject &sampleWorkflow()
{
    // The outer links form a chain from node 1 through 2 and the subgraph node 3 to node 4. Node
    // 3's type "sub" is the id of a definition below, as is "cap" for node 8. Links appear both as
    // arrays and, inside "sub", as objects. In "cap" one caption input feeds two links, one of
    // them passing through a Reroute to the text input. Node ids repeat between the outer graph
    // and "cap", so an id identifies a node only within its own graph.
    static const QJsonObject workflow = parse(R"({
        "nodes": [
            {"id": 1, "type": "LoadImage", "widgets_values": ["a.png", "image"]},
            {"id": 2, "type": "ImageInvert", "mode": 4, "inputs": [{"name": "image", "type": "IMAGE", "link": 1}]},
            {"id": 3, "type": "sub", "inputs": [{"name": "image", "type": "IMAGE", "link": 2},
                                                {"name": "seed", "type": "INT", "widget": {"name": "seed"}, "link": null}],
             "widgets_values": [5], "properties": {"proxyWidgets": [["7", "seed"]]}},
            {"id": 4, "type": "SaveImage", "inputs": [{"name": "images", "type": "IMAGE", "link": 3}], "widgets_values": ["x"]},
            {"id": 5, "type": "Sampler", "widgets_values": ["fine", 30, 7, "randomize", "mp4", 9, "fixed"]},
            {"id": 8, "type": "cap", "inputs": [{"name": "caption", "type": "STRING", "widget": {"name": "caption"}, "link": null}],
             "widgets_values": ["fox"]},
            {"id": 9, "type": "Tint", "widgets_values": ["#fff", null, {}, true]},
            {"id": 10, "type": "LoadImageMask", "widgets_values": [null, "red", "image"]}
        ],
        "links": [[1, 1, 0, 2, 0, "IMAGE"], [2, 2, 0, 3, 0, "IMAGE"], [3, 3, 0, 4, 0, "IMAGE"]],
        "definitions": {"subgraphs": [{"id": "sub", "inputs": [{"name": "image", "type": "IMAGE", "linkIds": [1]},
                                                               {"name": "seed", "type": "INT", "linkIds": []}],
            "nodes": [{"id": 6, "type": "ImageInvert", "inputs": [{"name": "image", "type": "IMAGE", "link": 1}]},
                      {"id": 7, "type": "KSampler", "widgets_values": [1, "fixed", 20, 8, "euler", "normal", 1]}],
            "links": [{"id": 1, "origin_id": -10, "origin_slot": 0, "target_id": 6, "target_slot": 0, "type": "IMAGE"},
                      {"id": 2, "origin_id": 6, "origin_slot": 0, "target_id": -20, "target_slot": 0, "type": "IMAGE"}]},
            {"id": "cap", "inputs": [{"name": "caption", "type": "STRING", "linkIds": [1, 2]}],
             "nodes": [{"id": 1, "type": "PreviewAny", "inputs": [{"name": "source", "type": "*", "link": 1}]},
                       {"id": 2, "type": "Reroute", "inputs": [{"name": "", "type": "*", "link": 2}]},
                       {"id": 3, "type": "CLIPTextEncode", "inputs": [{"name": "text", "type": "STRING", "widget": {"name": "text"}, "link": 3}],
                        "widgets_values": ["inner"]}],
             "links": [[1, -10, 0, 1, 0, "STRING"], [2, -10, 0, 2, 0, "STRING"], [3, 2, 0, 3, 0, "STRING"]]}]}
    })");
    return workflow;
}

} // namespace

// libFuzzer calls this many times in one process. The converted results are not compared with
// anything; a failure shows only as a crash, a timeout or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The byte array borrows the fuzzer's buffer without copying, which holds because the buffer
    // outlives this call.
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    // Text that does not parse gives a null document and ends here too, as does a top-level array.
    // Only objects are worth converting.
    if (!doc.isObject())
        return 0;
    const QJsonObject input = doc.object();
    {
        // Known definitions with an arbitrary workflow. The block ends this converter's life
        // before the next one is built, so nothing it holds carries over.
        UiConverter converter(nodeDefinitions());
        converter.convert(input);
    }
    {
        // The input as node definitions: seeds include object_info files.
        UiConverter converter(input);
        // The workflow is fixed and well formed here, so its nodes, links and subgraphs are
        // present whatever the input's definitions look like.
        converter.convert(sampleWorkflow());
        // Uses the same converter a second time, so a conversion also runs after an earlier one.
        // The input now serves as both definitions and workflow.
        converter.convert(input);
    }
    return 0;
}
