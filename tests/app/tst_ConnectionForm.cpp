#include "app/ConnectionForm.h"
#include "comfy/AddressCheck.h"
#include "support/TestMain.h"

Q_DECLARE_METATYPE(ConnectionForm::Field)

namespace {
using Field = ConnectionForm::Field;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

ComfyConnection pc(const char *id, const char *name, const char *url)
{
    ComfyConnection c;
    c.id = s(id);
    c.name = s(name);
    c.url = s(url);
    return c;
}

// This PC on its usual address, a studio PC and a laptop shared with a pairing code.
QList<ComfyConnection> listed()
{
    return {pc("main", "This PC", "http://127.0.0.1:8188"), pc("c1", "Studio", "http://10.0.0.7:8188"),
            pc("c2", "Laptop", "http://10.0.0.4:8189/k/ABCD-EFGH")};
}

const char *const kBadAddress = "That address does not look right. Use the form 192.168.1.20:8188";
const char *const kNameUsed = "This name is already used. Choose another name.";

QString portTaken(const char *name)
{
    return s("This port is already added: \"%1\" uses this address.").arg(s(name));
}

ComfyFound found(quint16 port)
{
    ComfyFound f;
    f.port = port;
    return f;
}
} // namespace

class TestConnectionForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void checkAdd_data();
    void checkAdd();
    void addressComparedInStoredForm();
    void defaultName_data();
    void defaultName();
    void checkEdit_data();
    void checkEdit();
    void rowAddressHidesTheCode_data();
    void rowAddressHidesTheCode();
    void editableAddress();
    void failReactions();
    void findResult_data();
    void findResult();
};

void TestConnectionForm::checkAdd_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("error");
    QTest::addColumn<Field>("field");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("storedName");

    QTest::newRow("bare host gets scheme and port")
        << s("Render") << s("  192.168.1.20 ") << QString() << Field::None << s("http://192.168.1.20:8188")
        << s("Render");
    QTest::newRow("path, query and fragment dropped")
        << s("Render") << s("https://10.0.0.5:9000/some/page?x=1#top") << QString() << Field::None
        << s("https://10.0.0.5:9000") << s("Render");
    QTest::newRow("pairing code in capitals")
        << s("Den") << s("10.0.0.9:8189/k/wxyz-2345") << QString() << Field::None
        << s("http://10.0.0.9:8189/k/WXYZ-2345") << s("Den");
    QTest::newRow("code of 3 signs dropped")
        << s("Den") << s("10.0.0.9:8189/k/abc") << QString() << Field::None << s("http://10.0.0.9:8189") << s("Den");
    QTest::newRow("code of 25 signs dropped")
        << s("Den") << s("10.0.0.9:8189/k/abcdefghijklmnopqrstuvwxy") << QString() << Field::None
        << s("http://10.0.0.9:8189") << s("Den");
    QTest::newRow("no name gets the first free default")
        << s("   ") << s("10.0.0.8") << QString() << Field::None << s("http://10.0.0.8:8188") << s("PC 2");
    QTest::newRow("empty address") << s("Render") << s("  ") << s(kBadAddress) << Field::Address << QString()
                                   << QString();
    QTest::newRow("scheme without host") << s("Render") << s("http://") << s(kBadAddress) << Field::Address
                                         << QString() << QString();
    QTest::newRow("same address in other letter case")
        << s("Render") << s("HTTP://10.0.0.7:8188") << portTaken("Studio") << Field::Address
        << s("http://10.0.0.7:8188") << QString();
    QTest::newRow("this PC takes part")
        << s("Render") << s("127.0.0.1:8188") << portTaken("This PC") << Field::Address
        << s("http://127.0.0.1:8188") << QString();
    QTest::newRow("same shared PC, code typed in small letters")
        << s("Render") << s("10.0.0.4:8189/k/abcd-efgh") << portTaken("Laptop") << Field::Address
        << s("http://10.0.0.4:8189/k/ABCD-EFGH") << QString();
    QTest::newRow("same name in other letter case")
        << s("  studio ") << s("10.0.0.8") << s(kNameUsed) << Field::Name << s("http://10.0.0.8:8188") << QString();
    QTest::newRow("name of this PC") << s("this pc") << s("10.0.0.8") << s(kNameUsed) << Field::Name
                                     << s("http://10.0.0.8:8188") << QString();
    // The walk stops at the first listed PC that matches, whatever the field.
    QTest::newRow("earlier PC's address wins over later PC's name")
        << s("Laptop") << s("10.0.0.7") << portTaken("Studio") << Field::Address << s("http://10.0.0.7:8188")
        << QString();
    QTest::newRow("earlier PC's name wins over later PC's address")
        << s("Studio") << s("10.0.0.4:8189/k/ABCD-EFGH") << s(kNameUsed) << Field::Name
        << s("http://10.0.0.4:8189/k/ABCD-EFGH") << QString();
}

void TestConnectionForm::checkAdd()
{
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QString, error);
    QFETCH(Field, field);
    QFETCH(QString, url);
    QFETCH(QString, storedName);

    const ConnectionForm::Verdict v = ConnectionForm::checkAdd(name, address, listed());
    QCOMPARE(v.error, error);
    QCOMPARE(v.field, field);
    QCOMPARE(v.ok(), error.isEmpty());
    if (v.ok()) {
        QCOMPARE(v.url, url);
        QCOMPARE(v.name, storedName);
    }
}

void TestConnectionForm::addressComparedInStoredForm()
{
    // This PC's address comes from the settings as typed there.
    QList<ComfyConnection> list{pc("main", "This PC", "http://127.0.0.1:8188/")};
    QCOMPARE(ConnectionForm::checkAdd(QString(), s("127.0.0.1"), list).error, portTaken("This PC"));
    list = {pc("main", "This PC", "localhost")};
    QCOMPARE(ConnectionForm::checkAdd(QString(), s("http://LOCALHOST:8188"), list).error, portTaken("This PC"));
    // Another host on the same port is another PC.
    QVERIFY(ConnectionForm::checkAdd(QString(), s("127.0.0.2:8188"), list).ok());
}

void TestConnectionForm::defaultName_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("expected");
    QTest::newRow("only this PC") << QStringList{s("This PC")} << s("PC 2");
    QTest::newRow("after PC 2") << QStringList{s("This PC"), s("PC 2")} << s("PC 3");
    QTest::newRow("PC 2 removed, PC 3 left") << QStringList{s("This PC"), s("PC 3")} << s("PC 2");
    QTest::newRow("gap filled") << QStringList{s("This PC"), s("PC 2"), s("PC 4")} << s("PC 3");
    QTest::newRow("names compared without letter case")
        << QStringList{s("This PC"), s("pc 2"), s(" PC 3 ")} << s("PC 4");
    QTest::newRow("other names do not count") << QStringList{s("This PC"), s("PC 20"), s("PC")} << s("PC 2");
}

void TestConnectionForm::defaultName()
{
    QFETCH(QStringList, names);
    QFETCH(QString, expected);
    QList<ComfyConnection> list;
    for (int i = 0; i < names.size(); ++i)
        list << pc(i == 0 ? "main" : "cx", "", "http://10.0.0.1:8188");
    for (int i = 0; i < names.size(); ++i)
        list[i].name = names.at(i);
    QCOMPARE(ConnectionForm::defaultName(list), expected);
    // What the add form stores for a PC without a typed name.
    QCOMPARE(ConnectionForm::checkAdd(QString(), s("10.9.9.9"), list).name, expected);
}

void TestConnectionForm::checkEdit_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("storedName");

    QTest::newRow("own address and name kept") << s("Studio") << s("10.0.0.7:8188") << QString()
                                               << s("http://10.0.0.7:8188") << s("Studio");
    QTest::newRow("emptied name keeps the stored one") << s("  ") << s("10.0.0.70") << QString()
                                                       << s("http://10.0.0.70:8188") << s("Studio");
    QTest::newRow("own name in other letter case") << s("STUDIO") << s("10.0.0.7") << QString()
                                                   << s("http://10.0.0.7:8188") << s("STUDIO");
    QTest::newRow("address of another PC") << s("Studio") << s("10.0.0.4:8189/K/abcd-efgh")
                                           << portTaken("Laptop") << QString() << QString();
    QTest::newRow("address of this PC") << s("Studio") << s("127.0.0.1") << portTaken("This PC") << QString()
                                        << QString();
    QTest::newRow("name of another PC") << s("laptop") << s("10.0.0.7") << s(kNameUsed) << QString() << QString();
    QTest::newRow("empty address") << s("Studio") << QString() << s(kBadAddress) << QString() << QString();
}

void TestConnectionForm::checkEdit()
{
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QString, error);
    QFETCH(QString, url);
    QFETCH(QString, storedName);

    const ConnectionForm::Verdict v = ConnectionForm::checkEdit(s("c1"), s("Studio"), name, address, listed());
    QCOMPARE(v.error, error);
    if (v.ok()) {
        QCOMPARE(v.url, url);
        QCOMPARE(v.name, storedName);
    }
}

void TestConnectionForm::rowAddressHidesTheCode_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("shown");
    const QString note = s("  (with pairing code)");
    QTest::newRow("plain") << s("http://10.0.0.7:8188") << s("http://10.0.0.7:8188");
    QTest::newRow("stored share form") << s("http://10.0.0.4:8189/k/SECRET-CODE") << s("http://10.0.0.4:8189") + note;
    QTest::newRow("capital K, stored by hand") << s("http://10.0.0.4:8189/K/SECRET-CODE")
                                               << s("http://10.0.0.4:8189") + note;
    QTest::newRow("trailing path after the code") << s("https://h.lan:9000/k/SECRET-CODE/x?y=1")
                                                  << s("https://h.lan:9000") + note;
    QTest::newRow("user and password") << s("http://me:SECRET@10.0.0.7:8188") << s("http://10.0.0.7:8188");
    QTest::newRow("ipv6") << s("http://[fe80::1]:8188/k/SECRET-CODE") << s("http://[fe80::1]:8188") + note;
    QTest::newRow("no usable address") << s("http://bad host/k/SECRET") << s("http://bad host") + note;
    QTest::newRow("settings address without scheme") << s("localhost:8188") << s("http://localhost:8188");
}

void TestConnectionForm::rowAddressHidesTheCode()
{
    QFETCH(QString, url);
    QFETCH(QString, shown);
    QCOMPARE(ConnectionForm::rowAddress(url), shown);
    QVERIFY(!AddressCheck::shownAddress(url).contains(s("SECRET")));
    QVERIFY(!AddressCheck::adviceFor(url).contains(s("SECRET")));
}

void TestConnectionForm::editableAddress()
{
    QCOMPARE(ConnectionForm::editableAddress(s("http://10.0.0.4:8189/k/ABCD-EFGH")), s("10.0.0.4:8189/k/ABCD-EFGH"));
    QCOMPARE(ConnectionForm::editableAddress(s("https://10.0.0.4:8189")), s("https://10.0.0.4:8189"));
}

void TestConnectionForm::failReactions()
{
    const auto values = [](bool thisPc) {
        QStringList out;
        for (const ConnectionForm::Reaction &r : ConnectionForm::failReactions(thisPc))
            out << r.value;
        return out;
    };
    QCOMPARE(values(true), (QStringList{s("any"), s("stop")}));
    QCOMPARE(values(false), (QStringList{s("any"), s("main"), s("stop")}));
    const QList<ConnectionForm::Reaction> added = ConnectionForm::failReactions(false);
    QCOMPARE(added.at(0).text, s("Another PC takes the rest when it is free"));
    QCOMPARE(added.at(1).text, s("Only This PC takes the rest when it is free"));
    QCOMPARE(added.at(2).text, s("Nobody: the run stops and I decide"));
    QCOMPARE(ConnectionForm::reactionIndex(added, s("stop")), 2);
    // A stored value the combo does not offer shows the first item; so does "main" for this PC.
    QCOMPARE(ConnectionForm::reactionIndex(added, s("STOP")), 0);
    QCOMPARE(ConnectionForm::reactionIndex(ConnectionForm::failReactions(true), s("main")), 0);
}

void TestConnectionForm::findResult_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QList<int>>("ports");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("message");

    const QString more = s("More found on port %1. Click Add, then Find on this PC again for the next one.");
    const QString all = s("Every ComfyUI on this PC is already in the list. Start the other one, then try again.");
    const QString none = s("No ComfyUI found on this PC. Open ComfyUI first.");
    const QString mainUrl = s("http://127.0.0.1:8188");

    QTest::newRow("first fresh port filled, the other named")
        << QStringList{mainUrl} << QList<int>{8188, 8189, 8190} << s("ComfyUI port 8189") << s("127.0.0.1:8189")
        << more.arg(8190);
    QTest::newRow("several others joined") << QStringList{mainUrl} << QList<int>{8000, 8188, 8189, 8190}
                                           << s("ComfyUI port 8000") << s("127.0.0.1:8000")
                                           << more.arg(s("8189, 8190"));
    QTest::newRow("exactly one fresh, nothing said") << QStringList{mainUrl} << QList<int>{8188, 8190}
                                                     << s("ComfyUI port 8190") << s("127.0.0.1:8190") << QString();
    QTest::newRow("only this PC's own") << QStringList{mainUrl} << QList<int>{8188} << QString() << QString() << all;
    QTest::newRow("nothing found") << QStringList{mainUrl} << QList<int>{} << QString() << QString() << none;
    QTest::newRow("localhost takes its port")
        << QStringList{mainUrl, s("http://localhost:8189")} << QList<int>{8188, 8189, 8190} << s("ComfyUI port 8190")
        << s("127.0.0.1:8190") << QString();
    QTest::newRow("another host takes none")
        << QStringList{mainUrl, s("http://10.0.0.7:8189")} << QList<int>{8188, 8189} << s("ComfyUI port 8189")
        << s("127.0.0.1:8189") << QString();
    QTest::newRow("shared through this PC's own proxy")
        << QStringList{s("http://127.0.0.1:8190"), s("http://127.0.0.1:8189/k/ABCD-EFGH")}
        << QList<int>{8189, 8190} << QString() << QString() << all;
}

void TestConnectionForm::findResult()
{
    QFETCH(QStringList, addresses);
    QFETCH(QList<int>, ports);
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QString, message);

    QList<ComfyConnection> list;
    for (const QString &url : addresses) {
        list << pc(list.isEmpty() ? "main" : "cx", "PC", "");
        list.last().url = url;
    }
    QList<ComfyFound> all;
    for (const int port : ports)
        all << found(quint16(port));
    const ConnectionForm::FindResult r = ConnectionForm::findResult(all, list);
    QCOMPARE(r.name, name);
    QCOMPARE(r.address, address);
    QCOMPARE(r.message, message);
}

QV_TEST_GUILESS_MAIN(TestConnectionForm)
#include "tst_ConnectionForm.moc"
