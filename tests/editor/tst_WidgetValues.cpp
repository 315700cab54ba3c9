/*
 * Checks how a node class's input definitions become a list of widgets, and how the values saved
 * on a node are then matched to those widgets by name. Test data is written as JSON text and
 * parsed by small helpers. The value rows run the whole chain: a class definition goes through
 * widgetsOf, and the resulting list goes into widgetValuesOf together with the node. Deciding
 * whether a single spec is a widget, and expanding a dynamic choice into nested widgets, are also
 * tested on their own.
 */
#include "workflow/WidgetValues.h"

#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Wraps the text in an array and takes the first element, so a spec may also be a bare value such
// as "INT" and not just an array or object. Malformed text gives an undefined value, not an error.
QJsonValue parseValue(const QString &json)
{
    return QJsonDocument::fromJson(QStringLiteral("[%1]").arg(json).toUtf8()).array().at(0);
}

// Text that fails to parse comes back as an empty object, so a typo in an expected column would
// read the same as "{}".
QJsonObject parseObject(const QString &json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// Puts an object on one line for the failure message in values().
QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Class definitions shared by several rows.
const char *kSampler = R"({"input": {"required": {
        "model": ["MODEL"], "seed": ["INT", {"default": 0, "control_after_generate": true}],
        "steps": ["INT", {"default": 20}]}},
    "input_order": {"required": ["model", "seed", "steps"]}})";
// Neither input has a default, so a missing value can only be filled with the type's zero.
const char *kNoDefaults = R"({"input": {"required": {"a": ["INT"], "b": ["INT"]}}, "input_order": {"required": ["a", "b"]}})";
// The choice "fine" brings two more widgets that sit between mode and denoise in the saved values,
// while "fast" brings none. The inner input_order lists steps before cfg, the reverse of sorted
// order, so a walk by sorted keys would swap their values.
const char *kDynamic = R"({"input": {"required": {
        "mode": ["COMFY_DYNAMICCOMBO_V3", {"options": [
            {"key": "fast", "inputs": {"required": {}}},
            {"key": "fine", "inputs": {"required": {"steps": ["INT", {"default": 20}], "cfg": ["INT", {"default": 8}]},
                                       "input_order": {"required": ["steps", "cfg"]}}}]}],
        "denoise": ["FLOAT", {"default": 1.0}]}},
    "input_order": {"required": ["mode", "denoise"]}})";
// Like the definition above, but the option has no input_order of its own, so the order of its
// saved nested values is not known.
const char *kDynamicUnordered = R"({"input": {"required": {
        "mode": ["COMFY_DYNAMICCOMBO_V3", {"options": [
            {"key": "fine", "inputs": {"required": {"steps": ["INT", {"default": 20}], "cfg": ["INT", {"default": 8}]}}}]}],
        "denoise": ["FLOAT", {"default": 1.0}]}},
    "input_order": {"required": ["mode", "denoise"]}})";

} // namespace

// Qt Test runs the private slots as tests. A slot with a partner ending in _data runs once per row
// of that partner, so a new row needs no new code in the test body.
class TestWidgetValues : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void specIsWidget_data()
    {
        // Rows must supply the columns in this order and with these types, and specIsWidget()
        // fetches them by the same names.
        QTest::addColumn<QString>("spec");
        QTest::addColumn<bool>("widget");
        QTest::addColumn<QString>("options");
        QTest::addColumn<QStringList>("linkTypes");
        const QStringList none;
        // Stands for the types that some node outputs. It holds COLOR and LOSS_MAP but not
        // GRADIENT, which is what separates the rows that use it below.
        const QStringList linked{QStringLiteral("LOSS_MAP"), QStringLiteral("COLOR"), QStringLiteral("IMAGE")};
        // A spec that is no array, or an empty one, must leave the caller's options untouched, so
        // "kept" survives here and in the next row. The other rows expect "kept" to be gone.
        QTest::newRow("empty spec") << "[]" << false << R"({"kept": true})" << none;
        QTest::newRow("not an array") << R"("INT")" << false << R"({"kept": true})" << none;
        QTest::newRow("int without options") << R"(["INT"])" << true << "{}" << none;
        QTest::newRow("int with options") << R"(["INT", {"min": 1}])" << true << R"({"min": 1})" << none;
        QTest::newRow("plain choice list") << R"([["a", "b"]])" << true << "{}" << none;
        QTest::newRow("combo") << R"(["COMBO", {"options": ["x"]}])" << true << R"({"options": ["x"]})" << none;
        QTest::newRow("dynamic combo") << R"(["COMFY_DYNAMICCOMBO_V3"])" << true << "{}" << none;
        QTest::newRow("boolean") << R"(["BOOLEAN", {"default": false}])" << true << R"({"default": false})" << none;
        QTest::newRow("model socket") << R"(["MODEL", {"tooltip": "t"}])" << false << R"({"tooltip": "t"})" << none;
        QTest::newRow("letter case counts") << R"(["int"])" << false << "{}" << none;
        // The second element counts only if it is an object. The 5 is ignored, the type still
        // makes a widget and the options end up empty.
        QTest::newRow("options not an object") << R"(["FLOAT", 5])" << true << "{}" << none;
        // forceInput turns a type that would be a widget into a socket, yet the options are still
        // handed back in full.
        QTest::newRow("forced input is a socket")
            << R"(["INT", {"default": 4, "forceInput": true}])" << false << R"({"default": 4, "forceInput": true})" << none;
        QTest::newRow("forced choice list is a socket") << R"([["a"], {"forceInput": true}])" << false
                                                        << R"({"forceInput": true})" << none;
        QTest::newRow("forceInput false") << R"(["STRING", {"forceInput": false}])" << true << R"({"forceInput": false})"
                                          << none;
        QTest::newRow("editor widget type without options") << R"(["WEBCAM", {}])" << true << "{}" << none;
        // COLOR is among the linked types and has no options, yet stays a widget: a type known as
        // an editor widget is not overruled by nodes that output it.
        QTest::newRow("editor widget type that nodes also output") << R"(["COLOR"])" << true << "{}" << linked;
        QTest::newRow("editor widget type, forced") << R"(["LOAD_3D", {"forceInput": true}])" << false
                                                    << R"({"forceInput": true})" << none;
        // For a type that is not known, a default is the sign of a widget, provided no node
        // outputs that type. GRADIENT passes both conditions; SVG below has only a tooltip, and
        // LOSS_MAP has a default but is in the linked list.
        QTest::newRow("custom type set in place") << R"(["GRADIENT", {"default": "0:#000"}])" << true
                                                  << R"({"default": "0:#000"})" << linked;
        QTest::newRow("custom type without widget options") << R"(["SVG", {"tooltip": "t"}])" << false
                                                            << R"({"tooltip": "t"})" << none;
        QTest::newRow("output type with a default") << R"(["LOSS_MAP", {"default": {}}])" << false
                                                    << R"({"default": {}})" << linked;
        // The wildcard type stays a socket even with a default and with no linked types given.
        QTest::newRow("any type") << R"(["*", {"default": 1}])" << false << R"({"default": 1})" << none;
    }
    void specIsWidget()
    {
        QFETCH(QString, spec);
        QFETCH(bool, widget);
        QFETCH(QString, options);
        QFETCH(QStringList, linkTypes);
        // Starts with a marker entry, so the comparison at the end shows whether the call replaced
        // the options or left them alone.
        QJsonObject set{{QStringLiteral("kept"), true}};
        QCOMPARE(WidgetValues::specIsWidget(parseValue(spec), set, QSet<QString>(linkTypes.begin(), linkTypes.end())),
                 widget);
        QCOMPARE(set, parseObject(options));
    }

    void widgetsOf()
    {
        // Required before optional, each in its input order; an empty order falls back to sorted keys.
        const QJsonObject def = parseObject(QStringLiteral(R"({
            "input": {"required": {"zeta": ["INT"], "alpha": ["STRING"], "image": ["IMAGE"]},
                      "optional": {"late": ["FLOAT"], "early": [["x", "y"]]}},
            "input_order": {"required": [], "optional": ["late", "missing", "early"]}})"));
        // In the required group image is dropped as a socket, leaving alpha and zeta. In the
        // optional group "missing" is named by the order but has no definition, so it must be
        // skipped without shifting "early".
        const QList<WidgetDef> widgets = WidgetValues::widgetsOf(def);
        QStringList names;
        for (const WidgetDef &w : widgets)
            names << w.name;
        // QCOMPARE leaves the test on a mismatch, so the at(3) calls below are reached only when
        // there are four widgets.
        QCOMPARE(names, (QStringList{QStringLiteral("alpha"), QStringLiteral("zeta"), QStringLiteral("late"), QStringLiteral("early")}));
        // A plain list of choices carries no type name of its own and is reported as COMBO, with
        // the list moved into choices.
        QCOMPARE(widgets.at(3).type, QStringLiteral("COMBO"));
        QCOMPARE(widgets.at(3).choices, (QJsonArray{QStringLiteral("x"), QStringLiteral("y")}));
    }

    void values_data()
    {
        QTest::addColumn<QString>("classDef");
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("expected");

        // The model input is a socket and uses up no value. 123 goes to seed, "randomize" is
        // passed over as the control value, and 20 reaches steps.
        QTest::newRow("control value after a seed is passed over")
            << kSampler << R"({"widgets_values": [123, "randomize", 20]})" << R"({"seed": 123, "steps": 20})";
        QTest::newRow("upload value after an image is passed over")
            << R"({"input": {"required": {"image": [["a.png", "b.png"], {"image_upload": true}]}}})"
            << R"({"widgets_values": ["b.png", "image"]})" << R"({"image": "b.png"})";
        // Values stored by name need no walk, so there is no control value to skip, and a name
        // without a widget is kept as well.
        QTest::newRow("object values are taken whole")
            << kSampler << R"({"widgets_values": {"seed": 5, "steps": 9, "unknown": "kept"}})"
            << R"({"seed": 5, "steps": 9, "unknown": "kept"})";
        QTest::newRow("object values get defaults for missing widgets")
            << kSampler << R"({"widgets_values": {"seed": 5}})" << R"({"seed": 5, "steps": 20})";
        QTest::newRow("fewer values than widgets: the rest get their type's zero")
            << kNoDefaults << R"({"widgets_values": [1]})" << R"({"a": 1, "b": 0})";
        QTest::newRow("surplus values are dropped") << kNoDefaults << R"({"widgets_values": [1, 2, 3, 4]})" << R"({"a": 1, "b": 2})";
        QTest::newRow("empty input order falls back to sorted keys")
            << R"({"input": {"required": {"zeta": ["INT"], "alpha": ["INT"]}}, "input_order": {"required": []}})"
            << R"({"widgets_values": [1, 2]})" << R"({"alpha": 1, "zeta": 2})";
        // The class defines nothing, so the names come from the node's inputs. Their order there
        // is model.a, model, seed, model.b; the walk must move model ahead of its dotted names and
        // take model.b before seed.
        QTest::newRow("dotted names follow their parent")
            << "{}"
            << R"({"inputs": [{"name": "x", "widget": {"name": "model.a"}}, {"name": "y", "widget": {"name": "model"}},
                              {"name": "z", "widget": {"name": "seed"}}, {"name": "w", "widget": {"name": "model.b"}}],
                   "widgets_values": [1, 2, 3, 4]})"
            << R"({"model": 1, "model.a": 2, "model.b": 3, "seed": 4})";
        // The class order would give 7.5 to steps. As the node names both widgets, its own order
        // wins and 7.5 goes to cfg.
        QTest::newRow("node naming every widget is walked in its own order")
            << R"({"input": {"required": {"steps": ["INT"], "cfg": ["FLOAT"]}}, "input_order": {"required": ["steps", "cfg"]}})"
            << R"({"inputs": [{"name": "cfg", "widget": {"name": "cfg"}}, {"name": "steps", "widget": {"name": "steps"}}],
                   "widgets_values": [7.5, 30]})"
            << R"({"cfg": 7.5, "steps": 30})";
        // The node names only cfg, so its list cannot account for both values. The class order is
        // used: 30 goes to steps and 7.5 to cfg.
        QTest::newRow("node naming some widgets is walked by the class")
            << R"({"input": {"required": {"steps": ["INT"], "cfg": ["FLOAT"]}}, "input_order": {"required": ["steps", "cfg"]}})"
            << R"({"inputs": [{"name": "cfg", "widget": {"name": "cfg"}}], "widgets_values": [30, 7.5]})"
            << R"({"steps": 30, "cfg": 7.5})";
        QTest::newRow("names walk skips a control value too")
            << kSampler
            << R"({"inputs": [{"name": "model", "type": "MODEL", "link": 1}, {"name": "steps", "widget": {"name": "steps"}},
                              {"name": "seed", "widget": {"name": "seed"}}], "widgets_values": [30, 4, "fixed"]})"
            << R"({"steps": 30, "seed": 4})";
        // The chosen option's widgets are read straight after the choice: 30 and 7 go to steps and
        // cfg, and only then does denoise take 0.5.
        QTest::newRow("dynamic choice with input order")
            << kDynamic << R"({"widgets_values": ["fine", 30, 7, 0.5]})"
            << R"({"mode": "fine", "mode.steps": 30, "mode.cfg": 7, "denoise": 0.5})";
        // The two nested values cannot be assigned with certainty, so 30 and 7 are passed over and
        // the defaults 20 and 8 are used. They must still be counted, or denoise would receive 30.
        QTest::newRow("dynamic choice without input order takes defaults")
            << kDynamicUnordered << R"({"widgets_values": ["fine", 30, 7, 0.5]})"
            << R"({"mode": "fine", "mode.cfg": 8, "mode.steps": 20, "denoise": 0.5})";
        // An unknown key is kept as the value but opens no nested widgets, so the very next value
        // belongs to denoise.
        QTest::newRow("dynamic choice that matches no option")
            << kDynamic << R"({"widgets_values": ["turbo", 0.5]})" << R"({"mode": "turbo", "denoise": 0.5})";
        // The first key, "fast", has no nested inputs, so no dotted names appear in the result.
        QTest::newRow("dynamic choice without values gets the first key")
            << kDynamic << R"({"widgets_values": []})" << R"({"mode": "fast", "denoise": 1.0})";
        QTest::newRow("missing nested values get their defaults")
            << kDynamic << R"({"widgets_values": ["fine", 30]})"
            << R"({"mode": "fine", "mode.steps": 30, "mode.cfg": 8, "denoise": 1.0})";

        // Values the editor would queue although the node does not carry them.
        const char *defaults = R"({"input": {"required": {
                "name": [["first.safetensors", "second.safetensors"]],
                "format": ["COMBO", {"options": ["auto", "mp4"]}],
                "count": ["INT", {"default": 4}],
                "label": ["STRING", {"multiline": true}]},
              "optional": {"strength": ["FLOAT", {"default": 0.75}]}},
            "input_order": {"required": ["name", "format", "count", "label"], "optional": ["strength"]}})";
        // Covers the sources in turn: first entry of a plain list, first entry of the COMBO
        // options, a declared default, and an empty string for text without one.
        QTest::newRow("no widgets_values: defaults and first choices")
            << defaults << "{}" << R"({"name": "first.safetensors", "format": "auto", "count": 4, "label": "", "strength": 0.75})";
        QTest::newRow("old save without the newer widgets")
            << defaults << R"({"widgets_values": ["second.safetensors", "mp4", 9, "text"]})"
            << R"({"name": "second.safetensors", "format": "mp4", "count": 9, "label": "text", "strength": 0.75})";
        QTest::newRow("widgets_values of the wrong kind count as none")
            << defaults << R"({"widgets_values": "x"})"
            << R"({"name": "first.safetensors", "format": "auto", "count": 4, "label": "", "strength": 0.75})";

        // A seed always carries the editor's control value.
        QTest::newRow("undeclared control on seed")
            << R"({"input": {"required": {"seed": ["INT", {"default": 0}], "width": ["INT"]}}})"
            << R"({"widgets_values": [11, "randomize", 640]})" << R"({"seed": 11, "width": 640})";
        // The node names both widgets, so this takes the walk by names. "fixed" must be skipped
        // there too, or steps would receive it in place of 25.
        QTest::newRow("undeclared control on noise_seed, walked by names")
            << R"({"input": {"required": {"noise_seed": ["INT"], "steps": ["INT"]}}, "input_order": {"required": ["noise_seed", "steps"]}})"
            << R"({"inputs": [{"name": "noise_seed", "widget": {"name": "noise_seed"}}, {"name": "steps", "widget": {"name": "steps"}}],
                   "widgets_values": [11, "fixed", 25]})"
            << R"({"noise_seed": 11, "steps": 25})";
        // A text setting switches the control on just as true does, even for an input not named as
        // a seed.
        QTest::newRow("control given as text")
            << R"({"input": {"required": {"value": ["INT", {"control_after_generate": "fixed"}], "steps": ["INT"]}}, "input_order": {"required": ["value", "steps"]}})"
            << R"({"widgets_values": [3, "fixed", 25]})" << R"({"value": 3, "steps": 25})";
        // An explicit false outranks the seed name, so 25 goes directly to steps and is not
        // skipped as a control value.
        QTest::newRow("control switched off")
            << R"({"input": {"required": {"seed": ["INT", {"control_after_generate": false}], "steps": ["INT"]}}, "input_order": {"required": ["seed", "steps"]}})"
            << R"({"widgets_values": [3, 25]})" << R"({"seed": 3, "steps": 25})";
        // The name alone is not enough: without the INT type nothing is skipped after "abc".
        QTest::newRow("a seed that is no INT has no control")
            << R"({"input": {"required": {"seed": ["STRING"], "steps": ["INT"]}}, "input_order": {"required": ["seed", "steps"]}})"
            << R"({"widgets_values": ["abc", 25]})" << R"({"seed": "abc", "steps": 25})";
    }
    void values()
    {
        QFETCH(QString, classDef);
        QFETCH(QString, node);
        QFETCH(QString, expected);
        const QJsonObject def = parseObject(classDef);
        const QJsonObject result = WidgetValues::widgetValuesOf(parseObject(node), WidgetValues::widgetsOf(def));
        const QJsonObject want = parseObject(expected);
        // Objects compare by key and value, not by the order in which the text lists the keys, so
        // a row proves which value each name gets and not the sequence of the result.
        QVERIFY2(result == want, qPrintable(compact(result) + QStringLiteral(" != ") + compact(want)));
    }

    // Calls the expansion directly, since the rows above see only its effect on values. The input
    // order puts mode first, so at(0) is the dynamic widget.
    void nestedWidgets()
    {
        const QList<WidgetDef> widgets = WidgetValues::widgetsOf(parseObject(QString::fromLatin1(kDynamic)));
        QVERIFY(widgets.at(0).dynamic);
        // Starts as false, so the check after the call proves that the call itself set it.
        bool ordered = false;
        const QList<WidgetDef> nested = WidgetValues::nestedWidgets(widgets.at(0), QStringLiteral("fine"), ordered);
        QVERIFY(ordered);
        QCOMPARE(nested.size(), 2);
        QCOMPARE(nested.at(0).name, QStringLiteral("mode.steps"));
        QVERIFY(!nested.at(0).dynamic);
        // An unknown key must give no widgets and also set the flag back to false; it is still
        // true from the call before.
        QVERIFY(WidgetValues::nestedWidgets(widgets.at(0), QStringLiteral("none"), ordered).isEmpty());
        QVERIFY(!ordered);
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so the moc output
// has to be included after it.
QV_TEST_GUILESS_MAIN(TestWidgetValues)
#include "tst_WidgetValues.moc"
