/*
 * Turns libmosquitto's calls and callbacks into one connection that is driven from Run. Make
 * builds the handle with its will, login and TLS settings, and Connect starts an attempt on it.
 * Callbacks that libmosquitto makes along the way do not call the handler: they queue entries in
 * happened_, which TellHandler passes on at the end of Run. open_ ties the two sides together, so
 * that an end reported by several paths is queued once, and an end asked for through Disconnect
 * not at all.
 */
#include "logger/mqtt/mosquitto_client.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

#include <mosquitto.h>

namespace tavrin_log {
namespace {

// libmosquitto's global set-up, once per process; never undone, as other
// threads may still be ending.
void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
}

int PayloadLength(const std::string& payload) { return static_cast<int>(payload.size()); }

// Messages held for the handler within one Run: only Home Assistant's status
// topic is subscribed, so more would be a broker that floods it.
constexpr std::size_t kMaxMessagesHeld = 64;

}  // namespace

std::unique_ptr<MosquittoClient> MosquittoClient::Make(const MosquittoSettings& settings,
                                                       std::string& error) {
  InitLibrary();
  const int wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_fd < 0) {
    error = std::string("cannot make an eventfd: ") + std::strerror(errno);
    return nullptr;
  }
  // No object exists yet to pass as user data, so it is null here and the constructor sets it.
  // Until then nothing owns wake_fd, hence the close by hand on failure.
  mosquitto* handle = mosquitto_new(settings.client_id.c_str(), true, nullptr);
  if (handle == nullptr) {
    close(wake_fd);
    error = std::string("libmosquitto cannot start a client: ") + std::strerror(errno);
    return nullptr;
  }
  // From here the client owns both the handle and the eventfd, so the failure return below frees
  // them through the destructor. Its log callback is set by now too, which lets ReasonOf add
  // libmosquitto's own error line.
  std::unique_ptr<MosquittoClient> client(new MosquittoClient(handle, wake_fd, settings));
  const MqttMessage& will = settings.will;
  // The will travels in the MQTT CONNECT packet, so it has to be set before the first Connect.
  int code = mosquitto_will_set(handle, will.topic.c_str(), PayloadLength(will.payload),
                                will.payload.data(), will.qos, will.retain);
  if (code == MOSQ_ERR_SUCCESS && !settings.broker.user.empty()) {
    code = mosquitto_username_pw_set(handle, settings.broker.user.c_str(),
                                     settings.password.empty() ? nullptr : settings.password.c_str());
  }
  if (code == MOSQ_ERR_SUCCESS && settings.broker.tls) {
    code = settings.ca_file.empty()
               ? mosquitto_int_option(handle, MOSQ_OPT_TLS_USE_OS_CERTS, 1)
               : mosquitto_tls_set(handle, settings.ca_file.c_str(), nullptr, nullptr, nullptr, nullptr);
  }
  if (code != MOSQ_ERR_SUCCESS) {
    error = client->ReasonOf(code);
    return nullptr;
  }
  return client;
}

MosquittoClient::MosquittoClient(mosquitto* handle, int wake_fd, MosquittoSettings settings)
    : handle_(handle), wake_fd_(wake_fd), settings_(std::move(settings)) {
  mosquitto_user_data_set(handle_, this);
  mosquitto_connect_callback_set(handle_, &MosquittoClient::OnConnect);
  mosquitto_disconnect_callback_set(handle_, &MosquittoClient::OnDisconnect);
  mosquitto_publish_callback_set(handle_, &MosquittoClient::OnPublish);
  mosquitto_message_callback_set(handle_, &MosquittoClient::OnMessage);
  mosquitto_log_callback_set(handle_, &MosquittoClient::OnLog);
}

MosquittoClient::~MosquittoClient() {
  // The handle goes first: its callbacks point at this object, whose members are still alive here.
  mosquitto_destroy(handle_);
  close(wake_fd_);
}

bool MosquittoClient::Connect(std::string& error) {
  last_error_.clear();
  in_flight_ = 0;
  // ReasonOf trusts errno when libmosquitto answers MOSQ_ERR_ERRNO; clearing it keeps an older
  // failure's text out of this attempt's reason.
  errno = 0;
  const int code = connected_once_
                       ? mosquitto_reconnect_async(handle_)
                       : mosquitto_connect_async(handle_, settings_.broker.host.c_str(),
                                                 settings_.broker.port, settings_.keepalive_seconds);
  // Until an attempt has started (a host name that did not resolve), the next
  // one connects afresh: there is nothing yet to reconnect to.
  if (code != MOSQ_ERR_SUCCESS) {
    error = ReasonOf(code);
    return false;
  }
  connected_once_ = true;
  open_ = true;
  return true;
}

void MosquittoClient::Disconnect() {
  // Cleared before the call, as libmosquitto may report the disconnect through OnDisconnect; Ended
  // then finds nothing open and queues nothing. A caller that gives up on an attempt must
  // therefore do its own follow-up.
  open_ = false;
  mosquitto_disconnect(handle_);
}

bool MosquittoClient::Publish(const MqttMessage& message) {
  const int code = mosquitto_publish(handle_, nullptr, message.topic.c_str(),
                                     PayloadLength(message.payload), message.payload.data(),
                                     message.qos, message.retain);
  if (code != MOSQ_ERR_SUCCESS) return false;
  ++in_flight_;
  return true;
}

void MosquittoClient::Subscribe(const std::string& topic) {
  mosquitto_subscribe(handle_, nullptr, topic.c_str(), 1);
}

void MosquittoClient::Run(std::chrono::milliseconds max_wait) {
  const int socket = mosquitto_socket(handle_);
  // The eventfd comes first so that it can be polled alone when there is no socket: Run then still
  // sleeps up to max_wait and still answers Wake.
  pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {socket, POLLIN, 0}};
  // POLLOUT is asked for just when output is waiting. A socket is writable nearly all the time, so
  // asking for it always would make poll return at once and the thread spin.
  if (socket >= 0 && mosquitto_want_write(handle_)) fds[1].events |= POLLOUT;
  const int count = poll(fds, socket >= 0 ? 2 : 1, static_cast<int>(max_wait.count()));
  if (count > 0 && (fds[0].revents & POLLIN) != 0) {
    // Reading sets the eventfd's counter back to 0, however many wakes were added; left unread, it
    // would end each later poll at once.
    std::uint64_t wakes = 0;
    (void)!read(wake_fd_, &wakes, sizeof wakes);
  }
  if (socket < 0) return;
  int code = MOSQ_ERR_SUCCESS;
  // A hang-up or socket error is also sent through the read, which is where libmosquitto finds out
  // that the connection is gone and why.
  if (count > 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
    code = mosquitto_loop_read(handle_, 1);
  // The socket is looked up again because the read may have closed it. The write does not wait for
  // POLLOUT: reading may have queued an answer, such as an acknowledgement, after poll was set up.
  if (code == MOSQ_ERR_SUCCESS && mosquitto_socket(handle_) >= 0 && mosquitto_want_write(handle_))
    code = mosquitto_loop_write(handle_, 1);
  // Keepalive pings and their timeout are handled here, so Run has to be called well within
  // keepalive_seconds even on a quiet connection.
  if (code == MOSQ_ERR_SUCCESS) code = mosquitto_loop_misc(handle_);
  // libmosquitto tells most ends through its disconnect callback; this catches the rest.
  if (code != MOSQ_ERR_SUCCESS && code != MOSQ_ERR_NO_CONN) Ended(ReasonOf(code), code == MOSQ_ERR_TLS);
  TellHandler();
}

// The eventfd keeps its count until it is read, so a wake that comes before poll starts is not
// lost: that poll returns at once.
void MosquittoClient::Wake() {
  const std::uint64_t one = 1;
  (void)!write(wake_fd_, &one, sizeof one);
}

void MosquittoClient::Ended(const std::string& reason, bool refused) {
  // A failed read, for example, can arrive through OnDisconnect and again through the code Run
  // gets back; the second finds open_ false.
  if (!open_) return;
  open_ = false;
  in_flight_ = 0;
  happened_.push_back({Happened::Kind::Ended, reason, "", refused});
}

void MosquittoClient::TellHandler() {
  std::vector<Happened> happened;
  // The entries are moved out first, so the loop walks a list of its own: a handler that calls
  // Publish or Connect may cause callbacks that append to happened_. With no handler set they are
  // dropped.
  happened.swap(happened_);
  if (handler_ == nullptr) return;
  for (const Happened& event : happened) {
    switch (event.kind) {
      case Happened::Kind::Connected:
        handler_->OnConnected();
        break;
      case Happened::Kind::Ended:
        handler_->OnConnectionEnded(event.text, event.refused);
        break;
      case Happened::Kind::Message:
        handler_->OnMessage(event.text, event.payload);
        break;
    }
  }
}

std::string MosquittoClient::ReasonOf(int code) const {
  std::string reason = code == MOSQ_ERR_ERRNO && errno != 0 ? std::strerror(errno) : mosquitto_strerror(code);
  // libmosquitto's texts end in a full stop, which would stand in the middle of the caller's
  // sentence.
  if (!reason.empty() && reason.back() == '.') reason.pop_back();
  if (!last_error_.empty()) reason += ": " + last_error_;
  return reason;
}

void MosquittoClient::OnConnect(mosquitto*, void* self, int code) {
  auto* client = static_cast<MosquittoClient*>(self);
  if (code != 0) {
    std::string reason = mosquitto_connack_string(code);
    if (!reason.empty() && reason.back() == '.') reason.pop_back();
    // Clears open_, so the disconnect callback that follows a refusal does not queue a second end
    // with a vaguer reason.
    client->Ended(reason, true);
    return;
  }
  client->happened_.push_back({Happened::Kind::Connected, "", "", false});
}

void MosquittoClient::OnDisconnect(mosquitto*, void* self, int code) {
  auto* client = static_cast<MosquittoClient*>(self);
  // Code 0 means a disconnect the client asked for; if open_ is still set, nobody here did, so it
  // is told as a lost connection.
  client->Ended(client->ReasonOf(code == 0 ? MOSQ_ERR_CONN_LOST : code), code == MOSQ_ERR_TLS);
}

void MosquittoClient::OnPublish(mosquitto*, void* self, int) {
  auto* client = static_cast<MosquittoClient*>(self);
  // Connect and Ended set the count to 0, and a report for an earlier message may still come after
  // that; the unsigned count must not wrap below 0.
  if (client->in_flight_ > 0) --client->in_flight_;
}

void MosquittoClient::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
  auto* client = static_cast<MosquittoClient*>(self);
  // The bound counts queued entries of every kind, but just messages are turned away by it:
  // Connected and Ended are queued regardless.
  if (message->topic == nullptr || client->happened_.size() >= kMaxMessagesHeld) return;
  const char* payload = static_cast<const char*>(message->payload);
  // Topic and payload are copied, as libmosquitto frees the message once the callback returns. An
  // empty message has a null payload, which is valid for std::string with length 0.
  client->happened_.push_back({Happened::Kind::Message, message->topic,
                               std::string(payload, payload == nullptr ? 0 : message->payloadlen), false});
}

void MosquittoClient::OnLog(mosquitto*, void* self, int level, const char* text) {
  if ((level & MOSQ_LOG_ERR) == 0 || text == nullptr) return;
  auto* client = static_cast<MosquittoClient*>(self);
  client->last_error_ = text;
  // OpenSSL's lines name the library and its codes before the reason.
  const std::size_t reason = client->last_error_.rfind(':');
  // "error:0A000086:SSL routines::certificate verify failed" becomes "certificate verify failed";
  // a line without a colon stays whole.
  if (reason != std::string::npos) client->last_error_ = client->last_error_.substr(reason + 1);
}

}  // namespace tavrin_log
