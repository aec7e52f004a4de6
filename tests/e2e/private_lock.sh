# Sourced by the test scripts that start the tool: the tool takes one lock for the whole PC, so
# tests run side by side (by CTest, or in another checkout on the same machine) would find the
# printers held by each other. The tool's VN818FW_LOCK test seam gives each script a lock of its
# own; its lock file goes when the script ends.
vn_private_lock() {
  export VN818FW_LOCK="vn818fw-test-$$"
  trap 'rm -f "/run/lock/$VN818FW_LOCK.lock" "/tmp/$VN818FW_LOCK.lock"' EXIT
}
