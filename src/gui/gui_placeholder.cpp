// The windows and dialogs grow here.
namespace vorlind::gui {}
