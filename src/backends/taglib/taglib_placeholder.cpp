// The taglib backend grows here.
namespace vorlind::backend_taglib {}
