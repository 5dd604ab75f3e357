// Decodes arbitrary bytes as each chat, party, friend and guild message.
#include "fuzz_protocol.hpp"
#include "shared/protocol/chat.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace shared;
    return fuzzing::decode_family<chat::ChatSend, chat::ChatLine, chat::PartyCommand, chat::PartyInvite,
                                  chat::PartyState, chat::FriendCommand, chat::FriendList, chat::GmCommand,
                                  chat::GuildCommand, chat::GuildInvite, chat::GuildState>(data, size);
}
