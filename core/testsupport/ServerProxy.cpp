#include "ServerProxy.h"

#include <QByteArray>
#include <QList>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>

namespace plankora::test {

namespace {

// What a workstation may ask before its start-up message: encryption, which
// the server answers with a single byte outside the protocol's messages.
constexpr quint32 kSslRequest = 80877103;
constexpr quint32 kGssRequest = 80877104;

quint32 bigEndian32(const char* bytes) {
    quint32 value = 0;
    std::memcpy(&value, bytes, 4);
    return ntohl(value);
}

bool sendAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= sent;
    }
    return true;
}

int connectTo(const QString& host, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, host.isEmpty() || host == QLatin1String("localhost") ? "127.0.0.1" : host.toLatin1().constData(), &to.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

struct ServerProxy::Link {
    int client = -1;
    int server = -1;
    QByteArray fromClient;   // the part of a workstation's packet still coming
    bool startedUp = false;  // its start-up packets are through
    int rawServerBytes = 0;  // answers to encryption requests still to pass
    QByteArray fromServer;   // the part of a server message still coming
    bool clientClosed = false;  // the workstation closed its end
    bool frozen = false;        // nothing passes either way

    struct Due {
        Clock::time_point at;
        QByteArray bytes;
    };
    std::deque<Due> toServer;  // on the way, after the latency
    std::deque<Due> toClient;
    // Something from the server reached the workstation since it last sent:
    // what it sends next is a round trip.
    bool answered = true;
    std::vector<QByteArray> heldNotices;  // notifications held back
    std::map<QByteArray, QByteArray> prepared;  // the statements prepared on the session, by name
    std::set<QByteArray> sent;                  // every statement the workstation sent on it
    bool noticesAwaitAnswer = false;  // the workstation sent since they were held
    int answersToPass = -1;  // answers still passed before the cut; -1: no cut due
    bool answersFreeze = false;  // the link stalls there rather than being cut
};

namespace {

// The protocol's messages complete in buffer, taken out of it: a type byte
// and a length that counts itself.
std::vector<QByteArray> takeMessages(QByteArray& buffer) {
    std::vector<QByteArray> messages;
    while (buffer.size() >= 5) {
        const qsizetype size = 1 + static_cast<qsizetype>(bigEndian32(buffer.constData() + 1));
        if (buffer.size() < size)
            break;
        messages.push_back(buffer.left(size));
        buffer.remove(0, size);
    }
    return messages;
}

// The statement a workstation's message runs or makes ready: a simple
// query's text, a parse's (kept by the statement's name), or that of the
// statement a bind runs, prepared before on the same connection; empty for
// any other message.
QByteArray statementOf(std::map<QByteArray, QByteArray>& prepared, const QByteArray& message) {
    if (message[0] == 'Q')
        return message.mid(5);
    if (message[0] == 'P') {
        const qsizetype nameEnd = message.indexOf('\0', 5);
        if (nameEnd < 0)
            return QByteArray();
        const qsizetype textEnd = message.indexOf('\0', nameEnd + 1);
        const QByteArray text = message.mid(nameEnd + 1, textEnd < 0 ? -1 : textEnd - nameEnd - 1);
        prepared[message.mid(5, nameEnd - 5)] = text;
        return text;
    }
    if (message[0] == 'B') {
        const qsizetype portalEnd = message.indexOf('\0', 5);
        const qsizetype nameEnd = portalEnd < 0 ? -1 : message.indexOf('\0', portalEnd + 1);
        if (nameEnd < 0)
            return QByteArray();
        const auto it = prepared.find(message.mid(portalEnd + 1, nameEnd - portalEnd - 1));
        return it == prepared.end() ? QByteArray() : it->second;
    }
    return QByteArray();
}

// A message carrying the statement COMMIT: a simple query, or the parse of
// one sent with the extended protocol.
// Whether the message sends a COMMIT: in a query (alone, or after the
// statements sent with it), or run as a statement (its text: what
// statementOf gives), parsed now or prepared before on its connection.
bool isCommit(const QByteArray& message, const QByteArray& statement) {
    if (message[0] != 'Q' && message[0] != 'P' && message[0] != 'B')
        return false;
    const QList<QByteArray> parts = statement.split(';');
    return std::any_of(parts.begin(), parts.end(), [](const QByteArray& part) {
        return part.trimmed().toUpper().startsWith("COMMIT");
    });
}

}  // namespace

ServerProxy::ServerProxy(const db::ServerAddress& target) : target_(target) {
    if (::pipe2(wake_, O_CLOEXEC) != 0)
        throw std::runtime_error("ServerProxy: no pipe");
    listen();
    thread_ = std::thread([this] { serve(); });
}

ServerProxy::~ServerProxy() {
    stop_ = true;
    const char byte = 0;
    [[maybe_unused]] const auto ignored = ::write(wake_[1], &byte, 1);
    thread_.join();
    for (auto& link : links_)
        cut(*link);
    for (const int fd : stranded_)
        ::close(fd);
    for (const auto& [fd, when] : closing_)
        ::close(fd);
    closeListener();
    ::close(wake_[0]);
    ::close(wake_[1]);
}

db::ServerAddress ServerProxy::address() const {
    db::ServerAddress address = target_;
    address.host = QStringLiteral("127.0.0.1");
    address.port = port_;
    return address;
}

void ServerProxy::listen() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<uint16_t>(port_));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(listener_, 64) != 0)
        throw std::runtime_error(std::string("ServerProxy: cannot listen: ") + std::strerror(errno));
    socklen_t size = sizeof at;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size);
    port_ = ntohs(at.sin_port);
}

void ServerProxy::closeListener() {
    if (listener_ >= 0)
        ::close(listener_);
    listener_ = -1;
}

void ServerProxy::setDown(bool down) {
    {
        std::lock_guard lock(mutex_);
        down_ = down;
        if (down) {
            // The proxy keeps listening and closes each new connection at
            // once: a port let go could be taken meanwhile by another
            // process's connection and not be had back.
            for (auto& link : links_)
                cut(*link);
            links_.clear();
        }
    }
    const char byte = 0;
    [[maybe_unused]] const auto ignored = ::write(wake_[1], &byte, 1);
}

void ServerProxy::setFrozen(bool frozen) {
    if (!frozen) {
        std::lock_guard lock(mutex_);
        for (const auto& link : links_)
            link->frozen = false;
    }
    frozen_ = frozen;
    wake();
}

void ServerProxy::freezeLastConnection() {
    {
        std::lock_guard lock(mutex_);
        if (!links_.empty())
            links_.back()->frozen = true;
    }
    wake();
}

void ServerProxy::wake() {
    const char byte = 0;
    [[maybe_unused]] const auto ignored = ::write(wake_[1], &byte, 1);
}

void ServerProxy::setLatency(std::chrono::milliseconds eachWay) {
    latencyMs_ = eachWay.count();
    wake();
}

void ServerProxy::setCloseDelay(std::chrono::milliseconds delay) {
    closeDelayMs_ = delay.count();
}

void ServerProxy::setNotificationsLate(bool late) {
    notificationsLate_ = late;
}

void ServerProxy::resetWorkstationSides(std::chrono::milliseconds serverLearnsAfter) {
    {
        std::lock_guard lock(mutex_);
        const Clock::time_point due = Clock::now() + serverLearnsAfter;
        for (auto& link : links_) {
            // A reset, not an orderly close: what the workstation's system
            // does to its sockets when its network goes away under them.
            const linger reset{1, 0};
            ::setsockopt(link->client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            ::close(link->client);
            link->client = -1;
            closing_.emplace_back(std::exchange(link->server, -1), due);
        }
        links_.clear();
    }
    wake();
}

ServerProxy::Counts ServerProxy::counts() const {
    return {roundTrips_.load(), queries_.load(), syncs_.load(), connections_.load()};
}

void ServerProxy::resetCounts() {
    roundTrips_ = 0;
    queries_ = 0;
    syncs_ = 0;
    connections_ = 0;
}

bool ServerProxy::forward(Link& link, bool toServer, QByteArray bytes) {
    if (bytes.isEmpty())
        return true;
    auto& queue = toServer ? link.toServer : link.toClient;
    const long latency = latencyMs_.load();
    if (latency <= 0 && queue.empty()) {
        if (!toServer)
            link.answered = true;
        return sendAll(toServer ? link.server : link.client, bytes.constData(), bytes.size());
    }
    queue.push_back({Clock::now() + std::chrono::milliseconds(latency), std::move(bytes)});
    return true;
}

bool ServerProxy::deliverDue(Link& link, Clock::time_point now) {
    if (link.frozen)
        return true;
    for (const bool toServer : {true, false}) {
        auto& queue = toServer ? link.toServer : link.toClient;
        while (!queue.empty() && queue.front().at <= now) {
            const QByteArray& bytes = queue.front().bytes;
            if (!sendAll(toServer ? link.server : link.client, bytes.constData(), bytes.size()))
                return false;
            if (!toServer)
                link.answered = true;
            queue.pop_front();
        }
    }
    return true;
}

ServerProxy::Clock::time_point ServerProxy::nextDue() const {
    auto due = Clock::time_point::max();
    for (const auto& link : links_) {
        if (link->frozen)
            continue;
        if (!link->toServer.empty())
            due = std::min(due, link->toServer.front().at);
        if (!link->toClient.empty())
            due = std::min(due, link->toClient.front().at);
    }
    for (const auto& [fd, when] : closing_)
        due = std::min(due, when);
    return due;
}

void ServerProxy::failNextCommit(CommitFault fault, const QByteArray& after) {
    std::lock_guard lock(mutex_);
    failed_ = false;
    armingText_ = after;
    (after.isEmpty() ? commitFault_ : waitingFault_) = static_cast<int>(fault);
}

void ServerProxy::downAt(const QByteArray& text) {
    std::lock_guard lock(mutex_);
    downAtText_ = text;
}

void ServerProxy::loseAnswersAfter(const QByteArray& text, int passed) {
    std::lock_guard lock(mutex_);
    failed_ = false;
    answersLostAfter_ = text;
    answersPassed_ = passed;
    answersFreeze_ = false;
}

void ServerProxy::freezeAnswersAfter(const QByteArray& text, int passed) {
    loseAnswersAfter(text, passed);
    std::lock_guard lock(mutex_);
    answersFreeze_ = true;
}

void ServerProxy::freezeAt(const QByteArray& text) {
    std::lock_guard lock(mutex_);
    failed_ = false;
    frozenAt_ = text;
}

void ServerProxy::freezeConnectionsThatSent(const QByteArray& text) {
    {
        std::lock_guard lock(mutex_);
        for (const auto& link : links_)
            link->frozen = link->frozen || std::any_of(link->sent.begin(), link->sent.end(),
                                                       [&](const QByteArray& statement) { return statement.contains(text); });
    }
    wake();
}

void ServerProxy::cut(Link& link) {
    if (link.client >= 0) {
        ::shutdown(link.client, SHUT_RDWR);
        ::close(link.client);
    }
    if (link.server >= 0) {
        ::shutdown(link.server, SHUT_RDWR);
        ::close(link.server);
    }
    link.client = link.server = -1;
}

bool ServerProxy::passServerBytes(Link& link) {
    char buffer[65536];
    const ssize_t got = ::recv(link.server, buffer, sizeof buffer, 0);
    if (got <= 0) {
        deliverDue(link, Clock::time_point::max());  // what the server said before it went
        return false;
    }
    link.fromServer.append(buffer, got);
    const qsizetype raw = std::min<qsizetype>(link.rawServerBytes, link.fromServer.size());
    QByteArray pass = link.fromServer.left(raw);
    link.fromServer.remove(0, raw);
    link.rawServerBytes -= static_cast<int>(raw);
    const int answerLost = static_cast<int>(CommitFault::AnswerLost);
    const int thenDown = static_cast<int>(CommitFault::AnswerLostThenDown);
    const std::vector<QByteArray> messages = takeMessages(link.fromServer);
    for (size_t at = 0; at < messages.size(); ++at) {
        const QByteArray& message = messages[at];
        if (link.answersToPass == 0) {
            link.answersToPass = -1;
            deliverDue(link, Clock::time_point::max());
            sendAll(link.client, pass.constData(), pass.size());
            failed_ = true;
            if (!link.answersFreeze)
                return false;
            // What is left waits with the stalled link.
            QByteArray rest;
            for (size_t later = at; later < messages.size(); ++later)
                rest += messages[later];
            link.fromServer.prepend(rest);
            link.frozen = true;
            return true;
        }
        if (link.answersToPass > 0)
            --link.answersToPass;
        int fault = commitFault_.load();
        if (message[0] == 'C' && message.mid(5).startsWith("COMMIT") && (fault == answerLost || fault == thenDown) &&
            commitFault_.compare_exchange_strong(fault, -1)) {
            deliverDue(link, Clock::time_point::max());
            sendAll(link.client, pass.constData(), pass.size());
            if (fault == thenDown)
                down_ = true;
            failed_ = true;
            return false;
        }
        if (message[0] == 'A' && notificationsLate_) {
            link.heldNotices.push_back(message);
            continue;
        }
        pass += message;
        if (message[0] == 'Z' && link.noticesAwaitAnswer) {
            // The answer to a statement sent after the notification came:
            // now the notification, behind it.
            for (const QByteArray& notice : link.heldNotices)
                pass += notice;
            link.heldNotices.clear();
            link.noticesAwaitAnswer = false;
        }
    }
    return forward(link, false, std::move(pass));
}

bool ServerProxy::passClientBytes(Link& link) {
    char buffer[65536];
    const ssize_t got = ::recv(link.client, buffer, sizeof buffer, 0);
    if (got <= 0) {
        link.clientClosed = true;
        return false;
    }
    link.fromClient.append(buffer, got);
    bool waited = std::exchange(link.answered, false);
    QByteArray pass;
    // Until its start-up message, count the encryption requests the server
    // answers with a bare byte.
    while (!link.startedUp && link.fromClient.size() >= 8) {
        const qsizetype size = static_cast<qsizetype>(bigEndian32(link.fromClient.constData()));
        if (link.fromClient.size() < size)
            break;
        const quint32 code = bigEndian32(link.fromClient.constData() + 4);
        if (code == kSslRequest || code == kGssRequest)
            ++link.rawServerBytes;
        else
            link.startedUp = true;
        pass += link.fromClient.left(size);
        link.fromClient.remove(0, size);
    }
    if (link.startedUp) {
        const int commitLost = static_cast<int>(CommitFault::CommitLost);
        const int commitLostThenDown = static_cast<int>(CommitFault::CommitLostThenDown);
        const int commitLostSessionWaiting = static_cast<int>(CommitFault::CommitLostSessionWaitingThenDown);
        // The server goes away before the message reaches it. The other
        // links are cut here and dropped with the next delivery; this one
        // by the caller.
        const auto goDown = [&] {
            down_ = true;
            for (auto& other : links_)
                if (other.get() != &link)
                    cut(*other);
            failed_ = true;
        };
        std::vector<QByteArray> messages = takeMessages(link.fromClient);
        // A connection's last word waits for no answer.
        if (!messages.empty() && std::all_of(messages.begin(), messages.end(), [](const QByteArray& m) { return m[0] == 'X'; }))
            waited = false;
        for (size_t at = 0; at < messages.size(); ++at) {
            const QByteArray& message = messages[at];
            // What a statement holds: its text, and for a bind the values too.
            const QByteArray statement = statementOf(link.prepared, message);
            if (!statement.isEmpty())
                link.sent.insert(statement);
            const auto holds = [&](const QByteArray& text) {
                return !statement.isEmpty() && (statement.contains(text) || (message[0] == 'B' && message.contains(text)));
            };
            if (!frozenAt_.isEmpty() && holds(frozenAt_)) {
                // This one passes; what follows it waits, unread, with the link.
                frozenAt_.clear();
                pass += message;
                QByteArray rest;
                for (size_t later = at + 1; later < messages.size(); ++later)
                    rest += messages[later];
                link.fromClient.prepend(rest);
                link.frozen = true;
                failed_ = true;
                break;
            }
            if (message[0] == 'Q')
                ++queries_;
            else if (message[0] == 'S')
                ++syncs_;
            if (message[0] == 'X' && closeDelayMs_ > 0)
                continue;  // the close reaches the server late: with the end of its connection
            if (!link.heldNotices.empty())
                link.noticesAwaitAnswer = true;
            if (!downAtText_.isEmpty() && holds(downAtText_)) {
                downAtText_.clear();
                goDown();
                return false;
            }
            if (waitingFault_ >= 0 && holds(armingText_))
                commitFault_ = waitingFault_.exchange(-1);
            if (!answersLostAfter_.isEmpty() && holds(answersLostAfter_)) {
                answersLostAfter_.clear();
                link.answersToPass = answersPassed_;
                link.answersFreeze = answersFreeze_;
            }
            int fault = commitFault_.load();
            if (fault == commitLostThenDown && isCommit(message, statement) && commitFault_.compare_exchange_strong(fault, -1)) {
                goDown();
                return false;
            }
            if ((fault == commitLost || fault == commitLostSessionWaiting) && isCommit(message, statement) &&
                commitFault_.compare_exchange_strong(fault, -1)) {
                deliverDue(link, Clock::time_point::max());
                sendAll(link.server, pass.constData(), pass.size());
                // The server's end stays open: its session goes on waiting.
                stranded_.push_back(std::exchange(link.server, -1));
                if (fault == commitLostSessionWaiting)
                    goDown();
                failed_ = true;
                return false;
            }
            pass += message;
        }
    }
    if (waited)
        ++roundTrips_;
    return forward(link, true, std::move(pass));
}

void ServerProxy::serve() {
    while (!stop_) {
        std::vector<pollfd> watched{{wake_[0], POLLIN, 0}};
        if (!frozen_) {
            std::lock_guard lock(mutex_);
            if (listener_ >= 0)
                watched.push_back({listener_, POLLIN, 0});
            for (const auto& link : links_) {
                if (link->frozen)
                    continue;
                watched.push_back({link->client, POLLIN, 0});
                watched.push_back({link->server, POLLIN, 0});
            }
        }
        int timeout = -1;
        if (!frozen_) {
            std::lock_guard lock(mutex_);
            const Clock::time_point due = nextDue();
            if (due != Clock::time_point::max()) {
                const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
                timeout = static_cast<int>(std::clamp<long long>(wait, 0, 60000));
            }
        }
        if (::poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR)
            return;
        std::lock_guard lock(mutex_);
        if (!frozen_)
            deliverAndClose();
        if (watched[0].revents) {
            char drain[64];
            [[maybe_unused]] const auto ignored = ::read(wake_[0], drain, sizeof drain);
            continue;  // what is watched changed
        }
        bool changed = false;
        for (const pollfd& p : watched) {
            if (!p.revents)
                continue;
            if (p.fd == listener_) {
                const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    continue;
                const int server = down_ ? -1 : connectTo(target_.host, target_.port);
                if (server < 0) {
                    ::close(client);
                    break;
                }
                auto link = std::make_unique<Link>();
                link->client = client;
                link->server = server;
                links_.push_back(std::move(link));
                ++connections_;
                break;  // the descriptors watched changed: watch them anew
            }
            for (auto it = links_.begin(); it != links_.end(); ++it) {
                Link& link = **it;
                bool keep = true;
                if (p.fd == link.server) {
                    keep = passServerBytes(link);
                } else if (p.fd == link.client) {
                    keep = passClientBytes(link);
                } else {
                    continue;
                }
                if (!keep) {
                    const long delay = closeDelayMs_.load();
                    if (link.clientClosed && delay > 0 && link.server >= 0) {
                        // The workstation's close reaches the server late.
                        deliverDue(link, Clock::time_point::max());
                        ::close(std::exchange(link.client, -1));
                        closing_.emplace_back(std::exchange(link.server, -1), Clock::now() + std::chrono::milliseconds(delay));
                    }
                    cut(link);
                    links_.erase(it);
                    changed = true;
                }
                break;
            }
            if (changed)
                break;  // a closed descriptor's number may be given out again
        }
    }
}

void ServerProxy::deliverAndClose() {
    const Clock::time_point now = Clock::now();
    for (auto it = links_.begin(); it != links_.end();) {
        if ((*it)->client >= 0 && deliverDue(**it, now)) {
            ++it;
            continue;
        }
        cut(**it);
        it = links_.erase(it);
    }
    std::erase_if(closing_, [now](const auto& entry) {
        if (entry.second > now)
            return false;
        ::shutdown(entry.first, SHUT_RDWR);
        ::close(entry.first);
        return true;
    });
}

}  // namespace plankora::test
