// The ffmpeg backend grows here.
namespace vorlind::backend_ffmpeg {}
