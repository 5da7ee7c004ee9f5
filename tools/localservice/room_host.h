// The room host on 127.0.0.1: one media room per hangout over WebSocket
// (platform/liveroom/wire.h), with audio in sealed datagrams on the same
// port number. It checks each join's token and gives that connection its
// own datagram session and key, forwards joins, leaves, publications, mutes
// and metadata, relays audio to every other participant (and listeners'
// reports back to the sender), and tells the active speakers from the
// frames' levels. A listener that cannot keep up loses the oldest audio
// waiting for it, never its control messages. Tests script it: drops,
// refused or held joins, kicks, closes, and a test peer inside the host
// that publishes a tone and records what it hears.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace talvoro::localservice {

class RoomHost {
 public:
  // What a token grants; none for an unknown, expired or revoked token.
  struct Grant {
    std::string hangout;
    std::string identity;
    std::string name;
    std::string metadata{};  // the participant's metadata as it enters (a hand already raised)
  };
  using TokenCheck = std::function<std::optional<Grant>(std::string const& token)>;

  struct Options {
    std::string host = "127.0.0.1";
    int port = 0;
    TokenCheck check;
    // Called on the host's thread once a connection entered a room, with the
    // identities present there now.
    std::function<void(std::string const& hangout, std::string const& identity,
                       std::vector<std::string> const& present)>
        entered{};
    // Offer audio in datagrams; without, every room's audio goes over its
    // WebSocket, as to a host that has none.
    bool datagrams = true;
  };
  enum class Policy { accept, refuse, hold };

  explicit RoomHost(Options options);
  // Ends every connection with the reason "service stopping".
  ~RoomHost();
  RoomHost(RoomHost const&) = delete;
  RoomHost& operator=(RoomHost const&) = delete;

  std::string url() const;  // "ws://127.0.0.1:<port>/rtc"; datagrams to the same port
  int port() const;

  // Ends the participant's connection with "removed" (4).
  void kick(std::string const& hangout, std::string const& identity);
  // Ends every connection of the hangout with "room deleted" (5).
  void closeRoom(std::string const& hangout);
  // Cuts the participant's connection without a word.
  void drop(std::string const& identity);
  void setPolicy(Policy policy);
  void setMetadata(std::string const& hangout, std::string const& identity, std::string const& metadata);
  // Sends these bytes as they are to the participant's connection.
  void sendRaw(std::string const& identity, std::string const& bytes, bool binary);
  // Sends the participant a path report, sealed with its key, as this host
  // sends them, but about whichever participant and track it names.
  void sendReport(std::string const& to, std::string const& about, std::string const& sid, double loss,
                  std::chrono::milliseconds queueing);

  // A participant inside the host that publishes a tone (0 Hz: silence) at
  // `level` (0..1 of full scale) every 10 ms and records what it hears.
  void addTestPeer(std::string const& hangout, std::string const& identity, double toneHz, double level);
  // A participant inside the host that says `voice` (mono, 48 kHz) over and
  // over, or stays silent when it is empty, under the name given; it keeps
  // nothing of what it hears. A peer of that identity in another room
  // leaves it first.
  void addVoicePeer(std::string const& hangout, std::string const& identity, std::string const& name,
                    std::shared_ptr<std::vector<std::int16_t> const> voice);
  // The voice peer of that identity says `voice` over and over from now on,
  // publishing its microphone when it had none; a null or empty voice makes
  // it fall silent and unpublish. It starts where the voice peer `inStepWith`
  // is in its own voice when that one speaks (voices of one length then stay
  // in step), else from the beginning. Nothing for an unknown identity.
  void setVoice(std::string const& identity, std::shared_ptr<std::vector<std::int16_t> const> voice,
                std::string const& inStepWith = {});
  // The test peer leaves its room, as a person closing the program would.
  void removeTestPeer(std::string const& identity);
  // What the test peer heard, interleaved stereo at 48 kHz.
  std::vector<std::int16_t> heardBy(std::string const& identity) const;
  // The metadata the participant has in the hangout's room; empty when absent.
  std::string metadataOf(std::string const& hangout, std::string const& identity) const;
  // Identities present in the hangout's room, in arrival order.
  std::vector<std::string> present(std::string const& hangout) const;

  struct State;

 private:
  std::shared_ptr<State> state;
};

}  // namespace talvoro::localservice
