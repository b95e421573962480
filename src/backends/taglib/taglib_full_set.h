#pragma once

// The values carried besides the seven: read from TagLib's property maps (and from the MP4
// atoms TagLib 1.13 leaves out of them) and written where each output has a place for them.
#include <taglib/id3v2tag.h>
#include <taglib/mp4tag.h>
#include <taglib/tpropertymap.h>

#include <QMap>
#include <QString>
#include <QStringList>
#include <utility>

#include "core/engine/tag_keys.h"
#include "core/ports.h"

namespace vorlind {

using ExtraValues = QMap<QString, QStringList>;

// The carried values of a property map, under their own keys; empty values are left out.
ExtraValues ExtraFromProperties(const TagLib::PropertyMap& properties);

// Adds the carried MP4 freeform atoms ("----:com.apple.iTunes:replaygain_track_gain", ...)
// that are not in extra yet.
void AddMp4Freeform(const TagLib::MP4::Tag& tag, ExtraValues& extra);

// The leading number of a text such as "3/12" or "07", and the number after its slash (0 for
// none).
std::pair<int, int> NumberPair(const QString& text);

// "3/12" from a number and the first of the total's values, when the number has no total of
// its own; the number alone otherwise.
QString WithTotal(const QString& number, const QStringList& total);

// Replaces every carried frame: TPE2, TPOS "n/total", TCOM, USLT, TBPM, UFID for the track id
// and TXXX frames under the names MusicBrainz Picard writes. The track total goes into TRCK,
// written with the seven.
void WriteId3v2Extra(TagLib::ID3v2::Tag& tag, const ExtraValues& extra);

// Replaces every carried atom: aART, disk, ©wrt, ©lyr, tmpo and the iTunes freeform atoms. The
// track total goes into trkn, written with the seven.
void WriteMp4Extra(TagLib::MP4::Tag& tag, const ExtraValues& extra);

}  // namespace vorlind
