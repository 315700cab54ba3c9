/*
 * Builds the JSON and binary bodies that a fake ComfyUI server can answer with, without keeping
 * any state between calls except two caches filled on first use: the parsed recording and the byte
 * pattern. Small helpers shape single inputs, nodeClass joins them into a node description, and
 * builtInObjectInfo collects these as the fallback for a recording that cannot be used. File
 * contents depend only on their arguments, so a test can work out the expected bytes by calling
 * the same function again. The status messages are the exception, as they carry the current time.
 */
#include "support/FakeComfyBodies.h"

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QJsonDocument>

namespace {
// A file that cannot be opened, is not valid JSON or does not hold an object at the top gives an
// empty object, which objectInfo takes as "no recording".
QJsonObject loadRecordedObjectInfo()
{
    QFile file(QStringLiteral(QV_RECORDED_API_DIR "/object_info.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QJsonArray strings(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

// An input is described by a pair of type name and options. The options object is present even
// when empty, so input("CLIP") gives ["CLIP", {}].
QJsonArray input(const QString &type, const QJsonObject &options = {})
{
    return QJsonArray{type, options};
}

// Here the list of allowed values stands in the place of the type name: [["normal", "karras"],
// {}]. A reader tells the two forms apart by whether the first element is an array or a string.
QJsonArray choice(const QStringList &options, const QJsonObject &more = {})
{
    return QJsonArray{strings(options), more};
}

// The order of the inputs is passed separately because QJsonObject sorts its keys: for KSampler
// the "required" object starts with cfg and denoise, while input_order starts with model and seed.
// Both arguments must name the same inputs, and nothing here checks that. The output types serve
// as the output names too.
QJsonObject nodeClass(const QString &name, const QString &displayName, const QString &category,
                      const QJsonObject &required, const QStringList &requiredOrder, const QStringList &outputs,
                      bool outputNode)
{
    // Runs parallel to "output", one false per entry, so three outputs give [false, false, false]
    // and a node without outputs gives an empty array.
    QJsonArray isList;
    for (int i = 0; i < outputs.size(); ++i)
        isList.append(false);
    return QJsonObject{{QStringLiteral("input"), QJsonObject{{QStringLiteral("required"), required}}},
                       {QStringLiteral("input_order"), QJsonObject{{QStringLiteral("required"), strings(requiredOrder)}}},
                       {QStringLiteral("output"), strings(outputs)},
                       {QStringLiteral("output_is_list"), isList},
                       {QStringLiteral("output_name"), strings(outputs)},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("display_name"), displayName},
                       {QStringLiteral("description"), QString()},
                       {QStringLiteral("python_module"), QStringLiteral("nodes")},
                       {QStringLiteral("category"), category},
                       {QStringLiteral("output_node"), outputNode}};
}
} // namespace

QJsonObject FakeComfyBodies::systemStats()
{
    // Byte counts of this size do not fit in 32 bits; a double holds whole numbers exactly up to
    // 2^53, far above these.
    const double ram = 25273036800.0;
    const double free = 23778246656.0;
    const QJsonObject system{
        {QStringLiteral("os"), QStringLiteral("posix")},
        {QStringLiteral("ram_total"), ram},
        {QStringLiteral("ram_free"), free},
        {QStringLiteral("comfyui_version"), QStringLiteral("0.3.64")},
        {QStringLiteral("required_frontend_version"), QStringLiteral("1.27.10")},
        {QStringLiteral("installed_templates_version"), QJsonValue()},
        {QStringLiteral("required_templates_version"), QStringLiteral("0.1.95")},
        {QStringLiteral("python_version"), QStringLiteral("3.11.2 (main, Apr 28 2025, 14:11:48) [GCC 12.2.0]")},
        {QStringLiteral("pytorch_version"), QStringLiteral("1.13.0a0")},
        {QStringLiteral("embedded_python"), false},
        {QStringLiteral("argv"), strings({QStringLiteral("main.py"), QStringLiteral("--cpu"), QStringLiteral("--listen"),
                                          QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                                          QStringLiteral("8188")})}};
    // The only device is the CPU, so the video memory fields repeat the figures of main memory. A
    // default QJsonValue is written as JSON null, which makes "index" present but without a
    // number.
    const QJsonObject device{{QStringLiteral("name"), QStringLiteral("cpu")},
                             {QStringLiteral("type"), QStringLiteral("cpu")},
                             {QStringLiteral("index"), QJsonValue()},
                             {QStringLiteral("vram_total"), ram},
                             {QStringLiteral("vram_free"), free},
                             {QStringLiteral("torch_vram_total"), ram},
                             {QStringLiteral("torch_vram_free"), free}};
    return QJsonObject{{QStringLiteral("system"), system}, {QStringLiteral("devices"), QJsonArray{device}}};
}

QJsonObject FakeComfyBodies::objectInfo(bool *fromRecording)
{
    // Parsed once per process: the file is large and every fake server starts from it.
    static const QJsonObject recorded = loadRecordedObjectInfo();
    // Callers that do not care about the source pass no pointer. When the recording is empty this
    // reports false and the fallback is built anew for the call.
    if (fromRecording)
        *fromRecording = !recorded.isEmpty();
    return recorded.isEmpty() ? builtInObjectInfo() : recorded;
}

// The type names link the classes into a graph: the MODEL, CLIP and VAE outputs of the loader
// match inputs of KSampler, CLIPTextEncode and VAEDecode, and the IMAGE that VAEDecode gives goes
// into SaveImage or PreviewImage. A type renamed in one class has to be renamed in the others, or
// the nodes no longer fit together.
QJsonObject FakeComfyBodies::builtInObjectInfo()
{
    // Shared by width and height, which therefore have the same default, range and step;
    // batch_size has its own limits.
    const QJsonObject intOpts{{QStringLiteral("default"), 512}, {QStringLiteral("min"), 16},
                              {QStringLiteral("max"), 16384}, {QStringLiteral("step"), 8}};
    const QJsonObject prefix{{QStringLiteral("default"), QStringLiteral("ComfyUI")}};
    QJsonObject info;
    info.insert(QStringLiteral("CheckpointLoaderSimple"),
                nodeClass(QStringLiteral("CheckpointLoaderSimple"), QStringLiteral("Load Checkpoint"),
                          QStringLiteral("loaders"),
                          {{QStringLiteral("ckpt_name"), choice({QStringLiteral("v1-5-pruned-emaonly.safetensors")})}},
                          {QStringLiteral("ckpt_name")},
                          {QStringLiteral("MODEL"), QStringLiteral("CLIP"), QStringLiteral("VAE")}, false));
    info.insert(QStringLiteral("CLIPTextEncode"),
                nodeClass(QStringLiteral("CLIPTextEncode"), QStringLiteral("CLIP Text Encode (Prompt)"),
                          QStringLiteral("conditioning"),
                          {{QStringLiteral("text"), input(QStringLiteral("STRING"),
                                                          {{QStringLiteral("multiline"), true},
                                                           {QStringLiteral("dynamicPrompts"), true}})},
                           {QStringLiteral("clip"), input(QStringLiteral("CLIP"))}},
                          {QStringLiteral("text"), QStringLiteral("clip")}, {QStringLiteral("CONDITIONING")}, false));
    info.insert(QStringLiteral("EmptyLatentImage"),
                nodeClass(QStringLiteral("EmptyLatentImage"), QStringLiteral("Empty Latent Image"),
                          QStringLiteral("latent"),
                          {{QStringLiteral("width"), input(QStringLiteral("INT"), intOpts)},
                           {QStringLiteral("height"), input(QStringLiteral("INT"), intOpts)},
                           {QStringLiteral("batch_size"), input(QStringLiteral("INT"),
                                                                {{QStringLiteral("default"), 1},
                                                                 {QStringLiteral("min"), 1},
                                                                 {QStringLiteral("max"), 4096}})}},
                          {QStringLiteral("width"), QStringLiteral("height"), QStringLiteral("batch_size")},
                          {QStringLiteral("LATENT")}, false));
    // The largest seed is written as a double because it is 2^64, beyond the range of qint64. The
    // exact unsigned 64-bit maximum, 2^64 - 1, has no double of its own and rounds to this value,
    // so a reader that takes the limit as a signed integer cannot represent it.
    info.insert(QStringLiteral("KSampler"),
                nodeClass(QStringLiteral("KSampler"), QStringLiteral("KSampler"), QStringLiteral("sampling"),
                          {{QStringLiteral("model"), input(QStringLiteral("MODEL"))},
                           {QStringLiteral("seed"), input(QStringLiteral("INT"),
                                                          {{QStringLiteral("default"), 0},
                                                           {QStringLiteral("min"), 0},
                                                           {QStringLiteral("max"), 1.8446744073709552e19},
                                                           {QStringLiteral("control_after_generate"), true}})},
                           {QStringLiteral("steps"), input(QStringLiteral("INT"), {{QStringLiteral("default"), 20}})},
                           {QStringLiteral("cfg"), input(QStringLiteral("FLOAT"), {{QStringLiteral("default"), 8.0}})},
                           {QStringLiteral("sampler_name"), choice({QStringLiteral("euler"), QStringLiteral("dpmpp_2m")})},
                           {QStringLiteral("scheduler"), choice({QStringLiteral("normal"), QStringLiteral("karras")})},
                           {QStringLiteral("positive"), input(QStringLiteral("CONDITIONING"))},
                           {QStringLiteral("negative"), input(QStringLiteral("CONDITIONING"))},
                           {QStringLiteral("latent_image"), input(QStringLiteral("LATENT"))},
                           {QStringLiteral("denoise"), input(QStringLiteral("FLOAT"), {{QStringLiteral("default"), 1.0}})}},
                          {QStringLiteral("model"), QStringLiteral("seed"), QStringLiteral("steps"), QStringLiteral("cfg"),
                           QStringLiteral("sampler_name"), QStringLiteral("scheduler"), QStringLiteral("positive"),
                           QStringLiteral("negative"), QStringLiteral("latent_image"), QStringLiteral("denoise")},
                          {QStringLiteral("LATENT")}, false));
    info.insert(QStringLiteral("VAEDecode"),
                nodeClass(QStringLiteral("VAEDecode"), QStringLiteral("VAE Decode"), QStringLiteral("latent"),
                          {{QStringLiteral("samples"), input(QStringLiteral("LATENT"))},
                           {QStringLiteral("vae"), input(QStringLiteral("VAE"))}},
                          {QStringLiteral("samples"), QStringLiteral("vae")}, {QStringLiteral("IMAGE")}, false));
    // The list of choices is empty, giving [[], {"image_upload": true}]: still a choice and not a
    // typed input, but with no picture to select.
    info.insert(QStringLiteral("LoadImage"),
                nodeClass(QStringLiteral("LoadImage"), QStringLiteral("Load Image"), QStringLiteral("image"),
                          {{QStringLiteral("image"), choice({}, {{QStringLiteral("image_upload"), true}})}},
                          {QStringLiteral("image")}, {QStringLiteral("IMAGE"), QStringLiteral("MASK")}, false));
    // Ends a graph: it has no outputs, and the last argument marks it as an output node.
    // PreviewImage and SaveVideo are built the same way.
    info.insert(QStringLiteral("SaveImage"),
                nodeClass(QStringLiteral("SaveImage"), QStringLiteral("Save Image"), QStringLiteral("image"),
                          {{QStringLiteral("images"), input(QStringLiteral("IMAGE"))},
                           {QStringLiteral("filename_prefix"), input(QStringLiteral("STRING"), prefix)}},
                          {QStringLiteral("images"), QStringLiteral("filename_prefix")}, {}, true));
    info.insert(QStringLiteral("PreviewImage"),
                nodeClass(QStringLiteral("PreviewImage"), QStringLiteral("Preview Image"), QStringLiteral("image"),
                          {{QStringLiteral("images"), input(QStringLiteral("IMAGE"))}}, {QStringLiteral("images")}, {},
                          true));
    // The format input uses the other way to describe a choice: the type is the string "COMBO" and
    // the values stand under "options", whereas sampler_name of KSampler has the list itself in
    // first place. Code that reads only one of the forms misses the choices of the other.
    info.insert(QStringLiteral("SaveVideo"),
                nodeClass(QStringLiteral("SaveVideo"), QStringLiteral("Save Video"), QStringLiteral("image/video"),
                          {{QStringLiteral("video"), input(QStringLiteral("VIDEO"))},
                           {QStringLiteral("filename_prefix"), input(QStringLiteral("STRING"),
                                                                     {{QStringLiteral("default"),
                                                                       QStringLiteral("video/ComfyUI")}})},
                           {QStringLiteral("format"), input(QStringLiteral("COMBO"),
                                                            {{QStringLiteral("options"),
                                                              strings({QStringLiteral("auto"), QStringLiteral("mp4")})},
                                                             {QStringLiteral("multiselect"), false},
                                                             {QStringLiteral("default"), QStringLiteral("auto")}})}},
                          {QStringLiteral("video"), QStringLiteral("filename_prefix"), QStringLiteral("format")}, {},
                          true));
    return info;
}

// Both top-level keys are present in every result. Without node errors "node_errors" is an empty
// object, and "extra_info" is empty in any case.
QJsonObject FakeComfyBodies::promptError(const QString &type, const QString &message, const QString &details,
                                         const QJsonObject &nodeErrors)
{
    return QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("type"), type},
                                                             {QStringLiteral("message"), message},
                                                             {QStringLiteral("details"), details},
                                                             {QStringLiteral("extra_info"), QJsonObject()}}},
                       {QStringLiteral("node_errors"), nodeErrors}};
}

// Wraps exactly one error in the "errors" array, with the input's name inside "extra_info". The
// result does not hold the node's id, so the caller has to supply it as the key when it puts the
// entry into the nodeErrors of promptError.
QJsonObject FakeComfyBodies::nodeError(const QString &classType, const QString &errorType, const QString &message,
                                       const QString &details, const QString &inputName,
                                       const QStringList &dependentOutputs)
{
    const QJsonObject error{{QStringLiteral("type"), errorType},
                            {QStringLiteral("message"), message},
                            {QStringLiteral("details"), details},
                            {QStringLiteral("extra_info"), QJsonObject{{QStringLiteral("input_name"), inputName}}}};
    return QJsonObject{{QStringLiteral("errors"), QJsonArray{error}},
                       {QStringLiteral("dependent_outputs"), strings(dependentOutputs)},
                       {QStringLiteral("class_type"), classType}};
}

QJsonArray FakeComfyBodies::message(const QString &kind, const QString &promptId, QJsonObject data)
{
    // data is a copy, so the caller's object stays as it was. Values it already had under these
    // two keys are replaced.
    data.insert(QStringLiteral("prompt_id"), promptId);
    data.insert(QStringLiteral("timestamp"), double(QDateTime::currentMSecsSinceEpoch()));
    return QJsonArray{kind, data};
}

// The three id fields repeat the same id and the parent is null, which describes nodes that stand
// for themselves. A repeated id leaves one entry, and an empty list gives an empty object.
QJsonObject FakeComfyBodies::metaFor(const QStringList &nodeIds)
{
    QJsonObject meta;
    for (const QString &id : nodeIds) {
        meta.insert(id, QJsonObject{{QStringLiteral("node_id"), id},
                                    {QStringLiteral("display_node"), id},
                                    {QStringLiteral("parent_node"), QJsonValue()},
                                    {QStringLiteral("real_node_id"), id}});
    }
    return meta;
}

QByteArray FakeComfyBodies::png(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    // 47 and 360 share no factor, so seeds 0 to 359 each get their own hue, and seed 360 repeats
    // seed 0. Seed 10 gives 470 % 360 = 110 here and 650 % 360 = 290 for the corner, on the
    // opposite side of the colour circle.
    image.fill(QColor::fromHsv(int(seed * 47u % 360u), 180, 220));
    // A darker quarter so that the picture is not one flat colour.
    const QRgb corner = QColor::fromHsv(int((seed * 47u + 180u) % 360u), 200, 120).rgb();
    for (int y = 0; y < height / 2; ++y) {
        // Format_RGB32 stores four bytes per pixel, which is what allows a line to be written as
        // QRgb values. Another format would need another way to set the pixels.
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width / 2; ++x)
            line[x] = corner;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format has to be named, since a buffer has no file suffix to derive it from. With a
    // width or height of 0 the image is null, saving fails and the result is empty.
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray FakeComfyBodies::fileBytes(const QString &fileName, quint32 seed)
{
    const QString lower = fileName.toLower();
    QByteArray head;
    // The lengths are given explicitly because a head may contain zero bytes, at which a plain C
    // string would end. They must be changed together with the literals. In the mp4 head the
    // literal is split before "ftyp", as f is a hex digit and would otherwise be read as part of
    // the escape in front of it.
    if (lower.endsWith(QLatin1String(".webp")))
        head = QByteArray("RIFF\x40\x02\x00\x00WEBPVP8X", 16);
    else if (lower.endsWith(QLatin1String(".webm")))
        head = QByteArray("\x1a\x45\xdf\xa3\x9f\x42\x86\x81\x01\x42\x82\x84webm", 16);
    else if (lower.endsWith(QLatin1String(".mp4")))
        head = QByteArray("\x00\x00\x00\x18" "ftypmp42\x00\x00\x00\x00mp42isom", 24);
    else
        return png(64, 64, seed);
    // The seed picks where in the repeating pattern the body starts: 4099 % 251 is 83, so seed 1
    // begins with byte 83 and seed 0 with byte 0. Seeds 0 to 250 all start differently. A webp or
    // webm file comes to 16 + 560 = 576 bytes, an mp4 file to 584.
    return head + generatedBytes(seed * 4099u, 560);
}

// The byte at position k is k % 251, so a body fetched in pieces equals the same range fetched at
// once. The offset must not be negative, because % would then give a start before the pattern.
QByteArray FakeComfyBodies::generatedBytes(qint64 offset, qint64 length)
{
    // A period of 251 bytes never lines up with power-of-two chunk sizes, so a misplaced chunk shows.
    static const QByteArray pattern = [] {
        // A whole number of periods, 257024 bytes, so that long ranges are copied in large blocks.
        QByteArray p(251 * 1024, Qt::Uninitialized);
        for (int i = 0; i < p.size(); ++i)
            p[i] = char(i % 251);
        return p;
    }();
    QByteArray out;
    out.reserve(length);
    while (length > 0) {
        // For offset 1000 and length 300000 the start is 247 and the first pass copies 256777
        // bytes up to the pattern's end. The offset is then 257777, a multiple of 251, so the
        // second pass starts at 0 and copies the remaining 43223.
        const qint64 start = offset % 251;
        const qint64 n = qMin<qint64>(length, pattern.size() - start);
        out.append(pattern.constData() + start, n);
        offset += n;
        length -= n;
    }
    return out;
}

// Goes by the name alone and does not look at the bytes.
QByteArray FakeComfyBodies::contentTypeFor(const QString &fileName)
{
    // Takes the text after the last dot in lower case, so "a.b.PNG" counts as png. A name without
    // a dot is taken whole: "png" is treated as a PNG, while "readme" falls through to the general
    // type at the end.
    const QString ext = fileName.section(QLatin1Char('.'), -1).toLower();
    if (ext == QLatin1String("png"))
        return "image/png";
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return "image/jpeg";
    if (ext == QLatin1String("webp"))
        return "image/webp";
    if (ext == QLatin1String("gif"))
        return "image/gif";
    if (ext == QLatin1String("webm"))
        return "video/webm";
    if (ext == QLatin1String("mp4"))
        return "video/mp4";
    if (ext == QLatin1String("json"))
        return "application/json";
    return "application/octet-stream";
}
