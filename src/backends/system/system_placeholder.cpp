// The system backend grows here.
namespace vorlind::backend_system {}
