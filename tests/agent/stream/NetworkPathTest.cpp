// SPDX-License-Identifier: MIT

#include "AgentFixture.h"
#include "PellixTestEnvironment.h"
#include "TestNetwork.h"

#include <QColor>
#include <QHostInfo>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpSocket>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {
const QString certificates = QStringLiteral(PELLIX_TEST_CERTIFICATES "/");

// Entered before main(), before any thread starts; empty once entered, else why not.
const QString testNetwork = TestNetwork::enter();

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// Starts a program that serves on a loopback port; true once it does. The
// process ends with its QProcess.
bool serves(QProcess &process, const QString &program, const QStringList &arguments, quint16 port)
{
    process.start(program, arguments);
    return QTest::qWaitFor([port] {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        return probe.waitForConnected(200);
    }, 10000);
}

// microsocks on a loopback port, for user:pass only.
bool socksServes(QProcess &process, quint16 port)
{
    const QStringList arguments{u"-i"_s, u"127.0.0.1"_s, u"-p"_s, QString::number(port), u"-u"_s, u"user"_s, u"-P"_s, u"pass"_s};
    return serves(process, u"microsocks"_s, arguments, port);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()
           && file.setPermissions(file.permissions() | QFileDevice::ReadOther);
}

// squid on three loopback ports, "open", "guarded" (for user:pass only) and
// "refusing", as the configuration beside this test's support has it. Run by
// root, squid and its helper run as the user proxy.
struct Squid
{
    explicit Squid(quint16 tunnelPort)
    {
        QFile::setPermissions(folder.path(), QFile::permissions(folder.path()) | QFileDevice::ExeOther);
        const QString passwords = folder.filePath(u"passwords"_s);
        const QString config = folder.filePath(u"squid.conf"_s);
        QFile shipped(QStringLiteral(PELLIX_TEST_SQUID_CONFIG));
        ready = shipped.open(QIODevice::ReadOnly)
                && writeFile(passwords, "user:$1$pellix$I.F3ZFTJ3FiynK/1CVoFf0\n") // "pass", by openssl passwd -1
                && writeFile(config, shipped.readAll()
                                         .replace("@OPEN@", QByteArray::number(open))
                                         .replace("@GUARDED@", QByteArray::number(guarded))
                                         .replace("@REFUSING@", QByteArray::number(refusing))
                                         .replace("@PASSWORDS@", QFile::encodeName(passwords))
                                         .replace("@TUNNEL_PORT@", QByteArray::number(tunnelPort)))
                && serves(process, u"squid"_s, {u"-N"_s, u"-f"_s, config}, open);
    }

    QTemporaryDir folder;
    const quint16 open = freePort();
    const quint16 guarded = freePort();
    const quint16 refusing = freePort();
    QProcess process;
    bool ready = false;
};

// Every certificate made for the test is for the same key.
QSslConfiguration serving(const QString &certificate)
{
    QFile key(certificates + u"server-key.pem"_s);
    key.open(QIODevice::ReadOnly);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate::fromPath(certificates + certificate).value(0));
    tls.setPrivateKey(QSslKey(&key, QSsl::Ec));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}
}

// The stream and its icons on the networks users have: over https under
// certificates made for the test (a CA this process trusts), through the
// proxies the environment names (a stock squid, SOCKS5), to a host whose IPv6
// address is dead, and on a connection whose peer vanishes in silence; the
// last two in a network namespace of the test's own.
class NetworkPathTest : public QObject
{
    Q_OBJECT

    // Without the test network the test is skipped, saying why; in CI,
    // which runs as root, it fails.
    bool inTestNetwork()
    {
        if (testNetwork.isEmpty())
            return true;
        const QByteArray why = "needs a network namespace of its own: " + testNetwork.toUtf8();
        qEnvironmentVariableIsSet("CI") ? QTest::qFail(why, __FILE__, __LINE__) : QTest::qSkip(why, __FILE__, __LINE__);
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
        QVERIFY(trusting.addCaCertificates(certificates + u"ca.pem"_s));
        QSslConfiguration::setDefaultConfiguration(trusting);
    }

    void cleanup()
    {
        for (const char *variable : {"http_proxy", "https_proxy", "all_proxy", "no_proxy"})
            qunsetenv(variable);
    }

    // certificate: none for plain http. %open, %guarded, %refusing, %socks
    // and %dead stand for squid's ports, microsocks' and one where none
    // listens. An
    // empty reason: the stream delivers its line and icon (through squid, each
    // marked by its Via); else it fails before any request (and with it the
    // key's digest) reaches the service.
    void streamsWhereItCanOrSaysWhyNot_data()
    {
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<QString>("reason");
        const auto row = [](const char *name, const QString &certificate, const QString &variable, const QString &proxy,
                            const QString &reason) { QTest::newRow(name) << certificate << variable << proxy << reason; };
        const QString tls = u"server.pem"_s;
        const QString refused = u"the proxy 127.0.0.1:%refusing refused the connection (HTTP 403)"_s;
        row("https", tls, {}, {}, {});
        row("https untrusted", u"untrusted.pem"_s, {}, {}, u"securely: The certificate is self-signed, and untrusted"_s);
        row("https for another host", u"elsewhere.pem"_s, {}, {},
            u"securely: The host name did not match any of the valid hosts for this certificate"_s);
        row("http through squid", {}, u"http_proxy"_s, u"127.0.0.1:%open"_s, {});
        row("https through squid", tls, u"https_proxy"_s, u"http://127.0.0.1:%open"_s, {});
        row("https that squid refuses", tls, u"all_proxy"_s, u"127.0.0.1:%refusing"_s, refused);
        row("http that squid refuses", {}, u"http_proxy"_s, u"127.0.0.1:%refusing"_s, refused);
        row("without credentials", {}, u"http_proxy"_s, u"127.0.0.1:%guarded"_s,
            u"the proxy 127.0.0.1:%guarded asks for credentials (HTTP 407)"_s);
        row("with credentials", {}, u"http_proxy"_s, u"http://user:pass@127.0.0.1:%guarded"_s, {});
        row("https with credentials", tls, u"https_proxy"_s, u"user:pass@127.0.0.1:%guarded"_s, {});
        row("not for hosts in no_proxy", {}, u"no_proxy"_s, u"localhost, 127.0.0.1"_s, {});
        row("a proxy that is down", {}, u"http_proxy"_s, u"127.0.0.1:%dead"_s, u"cannot reach the proxy 127.0.0.1:%dead"_s);
        row("socks5h", tls, u"all_proxy"_s, u"socks5h://user:pass@127.0.0.1:%socks"_s, {});
        row("socks5", {}, u"all_proxy"_s, u"socks5://user:pass@127.0.0.1:%socks"_s, {});
        row("socks5 without credentials", {}, u"all_proxy"_s, u"socks5://127.0.0.1:%socks"_s,
            u"the proxy 127.0.0.1:%socks asks for credentials"_s);
    }

    void streamsWhereItCanOrSaysWhyNot()
    {
        QFETCH(QString, certificate);
        QFETCH(QString, variable);
        QFETCH(QString, proxy);
        QFETCH(QString, reason);
        const bool tls = !certificate.isEmpty();
        AgentFixture fixture(tls ? std::optional(serving(certificate)) : std::nullopt);
        Squid squid(quint16(fixture.stream.url({}).port()));
        const quint16 socks = freePort();
        const quint16 dead = freePort();
        QProcess microsocks;
        QVERIFY(squid.ready && socksServes(microsocks, socks));
        const auto ports = [&](QString text) {
            for (const auto &[name, port] : {std::pair(u"%open"_s, squid.open), {u"%guarded"_s, squid.guarded},
                                             {u"%refusing"_s, squid.refusing}, {u"%socks"_s, socks}, {u"%dead"_s, dead}})
                text.replace(name, QString::number(port));
            return text;
        };
        if (!variable.isEmpty())
            qputenv(qPrintable(variable), ports(proxy).toUtf8());
        if (variable == u"no_proxy"_s)
            qputenv("http_proxy", ports(u"127.0.0.1:%dead"_s).toUtf8());
        fixture.stream.route(u"/icon.png"_s, TestHttpReply::picture(TestHttpReply::png({4, 4}, Qt::red)));
        const QByteArray icon = "\"iconpath\":\"" + fixture.stream.url(u"/icon.png"_s).toEncoded() + "\"";
        fixture.stream.enqueueReply({200, {}, {AgentFixture::line("through", icon)}});
        fixture.start();
        if (!reason.isEmpty()) {
            QVERIFY(fixture.waitForReopenScheduled());
            QVERIFY2(fixture.agentStream().state().text().endsWith(ports(reason)),
                     qPrintable(fixture.agentStream().state().text()));
            QVERIFY(fixture.stream.requests().isEmpty());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(fixture.posted(), QStringList{u"through"_s}, 10000);
        QVERIFY(!fixture.postedCalls().constFirst().image.isNull());
        const bool viaSquid = !tls && (proxy.contains(u"%open"_s) || proxy.contains(u"%guarded"_s));
        for (const TestHttpRequest &request : fixture.stream.requests())
            QCOMPARE(request.headers.contains("Via: 1.1"), viaSquid);
    }

    // Plain http would hand the key's digest to anyone on the way.
    void aRedirectionToPlainHttpIsNotFollowed()
    {
        AgentFixture fixture(serving(u"server.pem"_s));
        fixture.stream.enqueueReply({302, "Location: http://127.0.0.1:1/\r\n"});
        fixture.start();
        QVERIFY(fixture.waitForReopenScheduled());
        QVERIFY(fixture.agentStream().state().text().endsWith(u"the server redirected to plain http (HTTP 302)"_s));
    }

    // A name that does not resolve is told apart from a host that does not
    // answer. Then the IPv6 address comes first and swallows every packet;
    // the stream arrives over IPv4 well within a head deadline that a wait
    // for the dead address to time out would pass.
    void aDeadIPv6AddressCostsOnlyAHeadStart()
    {
        if (!inTestNetwork())
            return;
        AgentFixture fixture;
        const QString name = QString::fromLatin1(TestNetwork::hostName);
        QCOMPARE(QHostInfo::fromName(name).addresses().value(0), QHostAddress(QString::fromLatin1(TestNetwork::deadAddress)));
        AgentFixture::writeSettings({{u"streamhost"_s, u"nowhere.test"_s}});
        pellix_growlAppDelegate::Options options = fixture.options();
        options.stream.connection.headDeadline = 2s;
        fixture.start(options);
        QVERIFY(fixture.waitForReopenScheduled());
        QVERIFY(fixture.agentStream().state().text().endsWith(u"cannot find nowhere.test"_s));
        AgentFixture::writeSettings({{u"streamhost"_s, fixture.stream.streamhost().replace(u"127.0.0.1"_s, name)}});
        fixture.agent().reconnectNotificationStream();
        QVERIFY(fixture.opens(200) && fixture.posts("over IPv4"));
    }

    void aPeerThatVanishesIsFoundByItsProbes_data()
    {
        QTest::addColumn<bool>("throughSocks");
        QTest::newRow("direct") << false;
        QTest::newRow("through a SOCKS proxy") << true;
    }

    // Once the packets of the server (or of the proxy) stop, the keepalive
    // probes (here a second apart) go unanswered and the connection counts as
    // lost; the outage it tells once back began with the last line, not when
    // the loss was found.
    void aPeerThatVanishesIsFoundByItsProbes()
    {
        if (!inTestNetwork())
            return;
        const StreamConnection::Limits defaults;
        QVERIFY(defaults.keepAliveIdle + defaults.keepAliveInterval * defaults.keepAliveProbes <= 90s);
        AgentFixture fixture;
        quint16 silenced = quint16(fixture.stream.url({}).port());
        QProcess microsocks;
        if (QFETCH(bool, throughSocks); throughSocks) {
            silenced = freePort();
            QVERIFY(socksServes(microsocks, silenced));
            qputenv("all_proxy", "socks5h://user:pass@127.0.0.1:" + QByteArray::number(silenced));
        }
        pellix_growlAppDelegate::Options options = fixture.options();
        options.stream.connection.keepAliveIdle = options.stream.connection.keepAliveInterval = 1s;
        options.stream.connection.keepAliveProbes = 2;
        options.stream.outageWorthTelling = 2s;
        fixture.start(options);
        QVERIFY(fixture.opens(200) && fixture.posts("before"));
        QVERIFY(TestNetwork::dropPacketsFrom(silenced));
        QVERIFY(fixture.waitForReopenScheduled(15000));
        QVERIFY(TestNetwork::letPacketsFlow());
        QVERIFY2(fixture.agentStream().state().text().endsWith(u"the connection was lost (no answer from the server)"_s),
                 qPrintable(fixture.agentStream().state().text()));
        QVERIFY(fixture.reopenNow() && fixture.opens(200) && fixture.posts("after"));
        QVERIFY(fixture.agentStream().state().text().contains(u"(offline "_s));
    }
};

PELLIX_TEST_MAIN(NetworkPathTest)
#include "NetworkPathTest.moc"
