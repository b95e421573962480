#!/usr/bin/python3
"""Reads a file's tags and front cover with mutagen, a reader independent of the program's own,
and prints them as one JSON object: {"tags": {KEY: [values]}, "cover": {...} or null}.
Keys are the common upper-case property names (TITLE, ALBUMARTIST, DISCNUMBER, ...)."""

import hashlib
import json
import sys

import mutagen
from mutagen.id3 import ID3, ID3NoHeaderError

ID3_KEYS = {
    "TIT2": "TITLE", "TPE1": "ARTIST", "TALB": "ALBUM", "TCON": "GENRE", "TYER": "DATE",
    "TDRC": "DATE", "TRCK": "TRACKNUMBER", "TPE2": "ALBUMARTIST", "TPOS": "DISCNUMBER",
    "TCOM": "COMPOSER", "TBPM": "BPM",
}
MP4_KEYS = {
    "\xa9nam": "TITLE", "\xa9ART": "ARTIST", "\xa9alb": "ALBUM", "\xa9gen": "GENRE",
    "\xa9day": "DATE", "\xa9cmt": "COMMENT", "aART": "ALBUMARTIST", "\xa9wrt": "COMPOSER",
    "\xa9lyr": "LYRICS",
}
# The names MusicBrainz Picard gives these values in ID3 user text frames and MP4 freeform atoms.
FREEFORM_KEYS = {
    "MUSICBRAINZ TRACK ID": "MUSICBRAINZ_TRACKID",
    "MUSICBRAINZ ALBUM ID": "MUSICBRAINZ_ALBUMID",
    "MUSICBRAINZ ARTIST ID": "MUSICBRAINZ_ARTISTID",
    "MUSICBRAINZ ALBUM ARTIST ID": "MUSICBRAINZ_ALBUMARTISTID",
    "MUSICBRAINZ RELEASE GROUP ID": "MUSICBRAINZ_RELEASEGROUPID",
    "MUSICBRAINZ RELEASE TRACK ID": "MUSICBRAINZ_RELEASETRACKID",
    "MUSICBRAINZ WORK ID": "MUSICBRAINZ_WORKID",
}


def freeform(name):
    upper = name.upper()
    return FREEFORM_KEYS.get(upper, upper.replace(" ", "_"))


def cover_of(data, mime, kind):
    return {"mime": mime, "size": len(data), "sha1": hashlib.sha1(data).hexdigest(), "type": kind}


def add(tags, key, value):
    tags.setdefault(key, []).append(str(value))


def read_id3(frames):
    tags, cover = {}, None
    for frame in frames.values():
        fid = frame.FrameID
        if fid in ID3_KEYS:
            for text in frame.text:
                add(tags, ID3_KEYS[fid], text)
        elif fid == "COMM" and not frame.desc:
            add(tags, "COMMENT", "\n".join(frame.text))
        elif fid == "USLT":
            add(tags, "LYRICS", frame.text)
        elif fid == "TXXX":
            for text in frame.text:
                add(tags, freeform(frame.desc), text)
        elif fid == "UFID" and frame.owner == "http://musicbrainz.org":
            add(tags, "MUSICBRAINZ_TRACKID", frame.data.decode("ascii", "replace"))
        elif fid == "APIC" and (cover is None or frame.type == 3):
            cover = cover_of(frame.data, frame.mime, int(frame.type))
    return tags, cover


def read_mp4(items):
    tags, cover = {}, None
    for key, values in items.items():
        if key in MP4_KEYS:
            for value in values:
                add(tags, MP4_KEYS[key], value)
        elif key in ("trkn", "disk"):
            number, total = values[0]
            add(tags, "TRACKNUMBER" if key == "trkn" else "DISCNUMBER",
                f"{number}/{total}" if total else f"{number}")
        elif key == "tmpo":
            add(tags, "BPM", values[0])
        elif key.startswith("----:"):
            for value in values:
                add(tags, freeform(key.split(":", 2)[2]), bytes(value).decode("utf-8", "replace"))
        elif key == "covr" and values:
            art = values[0]
            mime = "image/png" if art.imageformat == art.FORMAT_PNG else "image/jpeg"
            cover = cover_of(bytes(art), mime, 3)
    return tags, cover


def read_vorbis(comments, pictures):
    tags, cover = {}, None
    for key, value in comments:
        if key.upper() != "METADATA_BLOCK_PICTURE":
            add(tags, key.upper(), value)
    for picture in pictures:
        if cover is None or picture.type == 3:
            cover = cover_of(picture.data, picture.mime, int(picture.type))
    return tags, cover


def vorbis_pictures(comments):
    import base64
    from mutagen.flac import Picture
    for key, value in comments:
        if key.upper() == "METADATA_BLOCK_PICTURE":
            yield Picture(base64.b64decode(value))


def read(path):
    try:
        audio = mutagen.File(path)
    except Exception:  # an ADTS stream or a file mutagen does not know
        audio = None
    kind = type(audio).__name__ if audio is not None else ""
    if kind == "FLAC":
        return read_vorbis(audio.tags or [], audio.pictures)
    if kind in ("OggVorbis", "OggOpus"):
        comments = list(audio.tags or [])
        return read_vorbis(comments, vorbis_pictures(comments))
    if kind == "MP4":
        return read_mp4(audio.tags or {})
    if audio is not None and isinstance(getattr(audio, "tags", None), ID3):
        return read_id3(audio.tags)
    try:  # ADTS AAC and anything else that starts with an ID3v2 tag
        return read_id3(ID3(path))
    except (ID3NoHeaderError, mutagen.MutagenError):
        return {}, None


def main():
    tags, cover = read(sys.argv[1])
    json.dump({"tags": tags, "cover": cover}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
