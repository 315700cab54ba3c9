// Stands in for the application in the restart test: tries to listen on the port given first,
// as a restarted program with sharing on does, and writes what it saw into the file given second.
//   qv_restart_probe <port> <report file> [more arguments...]
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3)
        return 2;
    QTcpServer server;
    const bool listened = server.listen(QHostAddress::LocalHost, quint16(args.at(1).toUInt()));
    QByteArray report;
    report += listened ? "listened\n" : "in use\n";
    report += QDir::currentPath().toUtf8() + '\n';
    for (const QString &arg : args.mid(1))
        report += arg.toUtf8() + '\n';
    // Written under another name and renamed, so that the test never reads half of it.
    const QString path = args.at(2);
    QFile file(path + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly) || file.write(report) != report.size())
        return 3;
    file.close();
    return QFile::rename(path + QStringLiteral(".part"), path) ? 0 : 4;
}
