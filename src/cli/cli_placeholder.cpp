// The command-line front end grows here.
namespace vorlind::cli {}
