#pragma once

// The maker's addresses that the program shows and opens, kept in one place.
namespace vorlind::web_links {
inline constexpr const char* kHomePage = "https://www.kestrune.example/";
inline constexpr const char* kHomeCaption = "www.kestrune.example";
inline constexpr const char* kSupportMail = "support@kestrune.example";
// The LAME project's own short address (the one its --version banner gives).
inline constexpr const char* kLameCaption = "lame.sf.net";

// The toolbar's three other products of the maker, from left to right.
struct TProductLink {
  const char* Caption;
  const char* Description;  // shown in the status line while the mouse is over the button
  const char* Page;
};
inline constexpr TProductLink kProducts[3] = {
    {"Ripper", "Kestrune Ripper: copy audio CDs into music files, with their titles.",
     "https://www.kestrune.example/ripper/"},
    {"Tagger", "Kestrune Tagger: fill in and tidy the tags of a whole music collection.",
     "https://www.kestrune.example/tagger/"},
    {"Player", "Kestrune Player: a small player for every music file Vorlind makes.",
     "https://www.kestrune.example/player/"},
};
}  // namespace vorlind::web_links
