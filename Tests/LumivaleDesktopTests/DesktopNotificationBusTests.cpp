/*
 * Checks the sending of desktop notifications over D-Bus against a fake server on a private bus
 * that records what it receives. The fixture opens named connections and closes them after each
 * test; a test that needs the server must call startServer() before it sends. send() tells at once
 * whether the call could go out, and the callback later brings the server's id or an empty value,
 * so tests run the event loop in between. One test places the notifier on top to check replacement
 * by identifier.
 */
#include "LumivaleAppKit/DesktopNotifications/UserNotificationNotifier.h"
#include "LumivaleDesktop/DBusDesktopNotificationBus.h"
#include "Support/PrivateBus.h"
#include "Support/QtTestSupport.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMutex>

namespace lumivale {
namespace {

using testing::processEventsUntil;

// org.freedesktop.Notifications answering Notify with increasing ids (or the replaced one).
class FakeDesktopNotificationServer final : public QDBusVirtualObject {
public:
    // Holds the Notify arguments that matter here; the icon and the actions, at positions 2 and 5,
    // are left out.
    struct Call {
        QString appName;
        uint replacesID;
        QString summary;
        QString body;
        QVariantMap hints;
        int timeout;
    };

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QLatin1String("GetCapabilities")) {
            // The lock covers the state that tests reach through calls() and setCapabilities().
            QMutexLocker lock(&mutex_);
            connection.send(message.createReply(QVariant::fromValue(capabilities)));
            return true;
        }
        // Notify takes eight arguments. Returning false leaves the message unhandled, and Qt then
        // replies with an error.
        if (message.member() != QLatin1String("Notify") || message.arguments().size() != 8) return false;
        const auto arguments = message.arguments();
        const uint replaces = arguments[1].toUInt();
        QMutexLocker lock(&mutex_);
        // The hints arrive still in D-Bus wire form inside the variant, so they need qdbus_cast to
        // become a map.
        calls_.push_back(Call{arguments[0].toString(), replaces, arguments[3].toString(), arguments[4].toString(),
                              qdbus_cast<QVariantMap>(arguments[6]), arguments[7].toInt()});
        // A new notification takes the next id, starting at 101. A replacement keeps the id it was
        // given and does not advance the counter.
        const uint id = replaces != 0 ? replaces : ++lastID_;
        connection.send(message.createReply(QVariant::fromValue(id)));
        return true;
    }
    // Returns a copy made under the lock, so a test can examine it while more calls come in.
    std::vector<Call> calls() const {
        QMutexLocker lock(&mutex_);
        return calls_;
    }
    void setCapabilities(QStringList list) {
        QMutexLocker lock(&mutex_);
        capabilities = std::move(list);
    }

private:
    mutable QMutex mutex_;
    std::vector<Call> calls_;
    QStringList capabilities{QStringLiteral("body")};
    // Zero means "replaces nothing" in Notify, so ids handed out must never be 0.
    uint lastID_ = 100;
};

class DesktopNotificationBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus_ = lumivale::testing::startPrivateBus();
        // Skipping here also skips the test body. TearDown still runs, with no names to close.
        if (!bus_) GTEST_SKIP() << lumivale::testing::noDBusDaemon;
        testing::application();
        address_ = QString::fromStdString(bus_->address());
    }
    void TearDown() override {
        // Qt keeps connections by name for the whole process, so they are closed here to let the
        // next test use the same names.
        for (const auto& name : names_) QDBusConnection::disconnectFromBus(name);
    }
    QDBusConnection connect(const QString& name) {
        names_.push_back(name);
        return QDBusConnection::connectToBus(address_, name);
    }
    void startServer() {
        auto server = connect(QStringLiteral("server"));
        ASSERT_TRUE(server.isConnected());
        // The object is registered before the service name, so a client that finds the name also
        // finds something to answer it.
        ASSERT_TRUE(server.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &server_));
        ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }

    std::unique_ptr<lumivale::testing::PrivateBus> bus_;
    QString address_;
    std::vector<QString> names_;
    // TearDown closes the connections before the members are destroyed, so no call reaches this
    // object after its end.
    FakeDesktopNotificationServer server_;
};

TEST_F(DesktopNotificationBusTest, SendsNotifyAndHandsBackTheServersID) {
    startServer();
    DBusDesktopNotificationBus bus(connect(QStringLiteral("client")));
    // The outer optional tells whether the callback has run, the inner one whether the server gave
    // an id.
    std::optional<std::optional<std::uint32_t>> answer;
    ASSERT_TRUE(bus.send({"Example", 0, "Title", "Body ✓", "org.example.App", "message-new-instant"},
                         [&](std::optional<std::uint32_t> id) { answer = id; }));
    ASSERT_TRUE(processEventsUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, 101u);
    const auto calls = server_.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].appName, "Example");
    EXPECT_EQ(calls[0].summary, "Title");
    EXPECT_EQ(calls[0].body, QString::fromUtf8("Body ✓"));
    EXPECT_EQ(calls[0].hints.value("desktop-entry").toString(), "org.example.App");
    EXPECT_EQ(calls[0].hints.value("sound-name").toString(), "message-new-instant");
    // In Notify, -1 leaves the display time to the server.
    EXPECT_EQ(calls[0].timeout, -1);
}

// A folder name such as "R&D <b>x</b>" must show as written: escaped for a server that reads the
// body as markup, as it is for one that does not. The summary is plain text everywhere.
TEST_F(DesktopNotificationBusTest, OutsideTextShowsAsWrittenWhateverTheServerReads) {
    startServer();
    DBusDesktopNotificationBus bus(connect(QStringLiteral("client")));
    const std::string text = "Agent in R&D <b>x</b> > y";
    // Waits for the answer before looking, so the last recorded call is the one just sent.
    const auto post = [&] {
        bool answered = false;
        EXPECT_TRUE(
            bus.send({"Example", 0, text, text, "", ""}, [&](std::optional<std::uint32_t>) { answered = true; }));
        EXPECT_TRUE(processEventsUntil([&] { return answered; }));
        return server_.calls().back();
    };
    auto plain = post();
    EXPECT_EQ(plain.body.toStdString(), text);
    EXPECT_EQ(plain.summary.toStdString(), text);

    // The capabilities change between two posts on the same client, so the second post must go by
    // the new list, not by what held for the first.
    server_.setCapabilities({QStringLiteral("body"), QStringLiteral("body-markup")});
    auto markup = post();
    // The ampersand has to be escaped before the angle brackets; the other way round, "&lt;" would
    // turn into "&amp;lt;".
    EXPECT_EQ(markup.body.toStdString(), "Agent in R&amp;D &lt;b&gt;x&lt;/b&gt; &gt; y");
    EXPECT_EQ(markup.summary.toStdString(), text);
}

TEST_F(DesktopNotificationBusTest, TheNotifierReplacesByIdentifierThroughTheServer) {
    startServer();
    UserNotificationNotifier notifier(std::make_shared<DBusDesktopNotificationBus>(connect(QStringLiteral("client"))),
                                      "org.example.App", "Example");
    notifier.post("ended", "one", "");
    notifier.post("ended", "two", ""); // before the first answer: waits, then replaces
    notifier.post("warning.endingSoon", "three", "");
    ASSERT_TRUE(processEventsUntil([&] { return server_.calls().size() == 3; }));
    const auto calls = server_.calls();
    std::map<QString, uint> replaces;
    // Keyed by summary, so the checks do not depend on the order in which the calls arrive.
    for (const auto& call : calls) replaces[call.summary] = call.replacesID;
    EXPECT_EQ(replaces["one"], 0u);
    EXPECT_EQ(replaces["three"], 0u);
    // This id can only come from the server's answer to "one", which shows that the second post
    // waited for it.
    EXPECT_NE(replaces["two"], 0u);
}

TEST_F(DesktopNotificationBusTest, WithoutAServerTheCallFailsWithoutWaiting) {
    DBusDesktopNotificationBus bus(connect(QStringLiteral("client")));
    std::optional<std::optional<std::uint32_t>> answer;
    ASSERT_TRUE(bus.send({"Example", 0, "Title", "", "", ""}, [&](std::optional<std::uint32_t> id) { answer = id; }));
    ASSERT_TRUE(processEventsUntil([&] { return answer.has_value(); }));
    // The call did go out, so send() returned true; the failure arrives through the callback as an
    // empty id.
    EXPECT_EQ(*answer, std::nullopt);
}

TEST_F(DesktopNotificationBusTest, WithoutABusNothingIsSent) {
    // This connection bypasses connect() because its address differs, so its name is added by hand
    // for TearDown.
    names_.push_back(QStringLiteral("nowhere"));
    DBusDesktopNotificationBus bus(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nowhere")));
    bool called = false;
    // Without a connection the return value alone reports the failure, so a caller must not wait
    // for the callback after false.
    EXPECT_FALSE(bus.send({"Example", 0, "Title", "", "", ""}, [&](std::optional<std::uint32_t>) { called = true; }));
    EXPECT_FALSE(called);
}

} // namespace
} // namespace lumivale
