# Shared by the scripts: installs the Debian packages that are missing.
# Usage: ensure_packages pkg...
ensure_packages() {
    local missing=()
    local p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "installing: ${missing[*]}" >&2
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
    fi
}

BUILD_PACKAGES=(cmake ninja-build g++ libboost-dev python3)
TEST_PACKAGES=(libgtest-dev libgmock-dev)

# The Release build that scripts/run runs and scripts/test tests, in
# build/release of the tree at ROOT: one configuration for both, so that
# the tests run against the binary that users run. Its tests are built when
# TESTS is ON (scripts/run leaves them OFF, and needs no test packages).
# Usage: configure_release ROOT ON|OFF
configure_release() {
    cmake -S "$1" -B "$1/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DQUORVEL_TESTS="$2" >/dev/null
}
