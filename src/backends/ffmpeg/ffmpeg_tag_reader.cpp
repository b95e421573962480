/*
 * Reads the common tags, the remaining carried tags and a cover picture from an FFmpeg format
 * context. ReadFfmpegTags opens the path, hands the context to FfmpegTagsOf and closes it again,
 * so the context lives only for the read. FfmpegTagsOf looks up each common field in the
 * container's metadata first and then in each non-picture stream's. It collects the other carried
 * keys into Extra in the same order. It takes the cover from the streams flagged as attached
 * pictures, where a front cover wins over any earlier picture.
 */
#include "backends/ffmpeg/ffmpeg_tag_reader.h"

#include <QByteArray>
#include <QFile>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <initializer_list>

#include "core/engine/folder_cover.h"
#include "core/engine/tag_keys.h"

namespace vorlind {
namespace {

// A stream counts as a picture only by its attached-picture disposition flag, not by its codec.
bool IsPicture(const AVStream& stream) {
  return (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
}

// The carried values of one metadata dictionary that are not in extra yet.
void AddExtra(const AVDictionary* metadata, QMap<QString, QStringList>& extra) {
  const AVDictionaryEntry* entry = nullptr;
  // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous entry
  // steps through the dictionary until av_dict_get returns null. Because a key already in extra is
  // skipped, the container's dictionary (read first by FfmpegTagsOf) wins over the streams', and
  // each key keeps one value.
  while ((entry = av_dict_get(metadata, "", entry, AV_DICT_IGNORE_SUFFIX))) {
    // An empty result from CarriedKey drops the entry.
    const QString key = CarriedKey(QString::fromUtf8(entry->key));
    const QString value = QString::fromUtf8(entry->value);
    if (!key.isEmpty() && !value.isEmpty() && !extra.contains(key)) extra.insert(key, {value});
  }
}

// FFmpeg names a picture's type in its stream's comment, as ID3 and FLAC do.
TCoverArt AttachedPicture(const AVFormatContext& context) {
  TCoverArt cover;
  for (unsigned i = 0; i < context.nb_streams; ++i) {
    const AVStream& stream = *context.streams[i];
    // Pictures with no payload are passed over.
    if (!IsPicture(stream) || stream.attached_pic.size <= 0) continue;
    const AVDictionaryEntry* comment = av_dict_get(stream.metadata, "comment", nullptr, 0);
    const bool front = comment && QByteArray(comment->value) == "Cover (front)";
    // Once a cover is held, a later picture replaces it only if it is the front cover. For
    // example, streams back, front, back give the front one, while back, back gives the first
    // back.
    if (!cover.IsEmpty() && !front) continue;
    cover.Data = QByteArray(reinterpret_cast<const char*>(stream.attached_pic.data),
                            stream.attached_pic.size);
    // The MIME type is sniffed from the bytes first; the stream's mimetype tag is used only when
    // sniffing gives nothing.
    cover.MimeType = ImageMimeType(cover.Data);
    if (cover.MimeType.isEmpty()) {
      const AVDictionaryEntry* mime = av_dict_get(stream.metadata, "mimetype", nullptr, 0);
      if (mime) cover.MimeType = QString::fromUtf8(mime->value);
    }
    // A front cover ends the search, so no later picture can replace it.
    if (front) break;
  }
  return cover;
}

}  // namespace

TCommonTagsData ReadFfmpegTags(const QString& path) {
  AVFormatContext* context = nullptr;
  // When FFmpeg cannot open the file, empty tags are returned and there is nothing to close.
  if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
    return {};
  const TCommonTagsData tags = FfmpegTagsOf(*context);
  // The tags hold QStrings decoded from the entries, so the context can be closed before they are
  // returned.
  avformat_close_input(&context);
  return tags;
}

TCommonTagsData FfmpegTagsOf(const AVFormatContext& format) {
  TCommonTagsData tags;
  const AVFormatContext* context = &format;
  // Keys are tried in the order given, each in the container and then in every non-picture stream,
  // and the first entry found wins. So "date" in any stream beats "year" in the container.
  const auto value = [context](std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
      if (const AVDictionaryEntry* entry = av_dict_get(context->metadata, key, nullptr, 0))
        return QString::fromUtf8(entry->value);
      for (unsigned i = 0; i < context->nb_streams; ++i) {
        // A picture's own metadata (its comment, its file name) is no tag of the music.
        if (IsPicture(*context->streams[i])) continue;
        const AVDictionaryEntry* entry =
            av_dict_get(context->streams[i]->metadata, key, nullptr, 0);
        if (entry) return QString::fromUtf8(entry->value);
      }
    }
    return QString();
  };
  tags.Album = value({"album"});
  tags.Artist = value({"artist"});
  tags.Comment = value({"comment", "description"});
  tags.Genre = value({"genre"});
  tags.Title = value({"title"});
  tags.Year = value({"date", "year"});
  tags.Track = value({"track"});
  // Extra is filled after the common fields: the container first, then every non-picture stream in
  // index order.
  AddExtra(context->metadata, tags.Extra);
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    if (!IsPicture(*context->streams[i])) AddExtra(context->streams[i]->metadata, tags.Extra);
  }
  tags.Cover = AttachedPicture(*context);
  return tags;
}

}  // namespace vorlind
