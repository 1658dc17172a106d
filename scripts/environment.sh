# Sourced by the scripts: what their tools need that an empty environment (a
# container, cron, `env -i`) does not give. Wine cannot map non-ASCII Windows
# names to Unix ones under the C locale, and Python and GTK read UTF-8 file names.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
export PATH="${PATH:-/usr/bin:/bin}:/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
export HOME="${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}"
