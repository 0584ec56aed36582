// Keeps the support library non-empty before any fake exists.
namespace ovalin_test_support {
int placeholder() {
    return 0;
}
} // namespace ovalin_test_support
