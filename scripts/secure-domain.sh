#!/usr/bin/env bash
# Makes the files of a closed DDS domain (authenticated, access-controlled,
# encrypted) for local tests and examples:
#
#   scripts/secure-domain.sh [options] DIR NAME...
#
# In DIR: a test certificate authority (ca.pem, ca.key), per NAME an identity
# certificate and key (NAME.pem, NAME.key), the governance and permissions
# documents (governance.xml, permissions.xml) signed by the CA as S/MIME
# (governance.p7s, permissions.p7s), and a configuration NAME.xml holding the
# <Security> section of NAME. For each NAME one line "NAME CYCLONEDDS_URI=URI"
# is printed: URI layers NAME.xml over the base configuration.
#
# Options:
#   --client-only NAME  one more identity whose grant covers the client side
#                       of a read-only client: it may read reports and the
#                       actor topics and announce itself, never write a call
#   --protection KIND   what is encrypted besides discovery and liveliness:
#                       "message" (default: each RTPS message as a whole) or
#                       "sample" (each sample's data and metadata instead)
#   --days N            validity of the certificates and grants (default 365)
#   --domains MIN-MAX   DDS domains of the governance and the grants (default 0-230)
#   --base URI          the configuration to layer over (default: the
#                       project's loopback configuration)
#
# Keys are written with mode 0600 and never printed. Each run makes a new CA
# and replaces the files of an earlier run in DIR.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BASE="file://$ROOT/config/cyclonedds-loopback.xml"
PROTECTION=message
DAYS=365
DOMAINS=0-230
CLIENT_ONLY=()

die() { echo "secure-domain: $*" >&2; exit 2; }

while [ $# -gt 0 ]; do
    case "$1" in
        --client-only) [ $# -ge 2 ] || die "--client-only needs a NAME"; CLIENT_ONLY+=("$2"); shift 2 ;;
        --protection) [ $# -ge 2 ] || die "--protection needs a KIND"; PROTECTION="$2"; shift 2 ;;
        --days) [ $# -ge 2 ] || die "--days needs a number"; DAYS="$2"; shift 2 ;;
        --domains) [ $# -ge 2 ] || die "--domains needs MIN-MAX"; DOMAINS="$2"; shift 2 ;;
        --base) [ $# -ge 2 ] || die "--base needs a URI"; BASE="$2"; shift 2 ;;
        -h|--help) sed -n '2,27p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        --) shift; break ;;
        -*) die "unknown option $1" ;;
        *) break ;;
    esac
done
[ $# -ge 1 ] || die "usage: secure-domain.sh [options] DIR NAME..."
DIR="$1"; shift
NAMES=("$@")
[ $((${#NAMES[@]} + ${#CLIENT_ONLY[@]})) -ge 1 ] || die "no NAME given"

case "$PROTECTION" in
    message) RTPS_KIND=ENCRYPT; SAMPLE_KIND=NONE ;;
    sample) RTPS_KIND=NONE; SAMPLE_KIND=ENCRYPT ;;
    *) die "--protection is message or sample, not '$PROTECTION'" ;;
esac
[[ "$DAYS" =~ ^[1-9][0-9]{0,4}$ ]] || die "--days must be a number of days (1..99999)"
[[ "$DOMAINS" =~ ^([0-9]+)-([0-9]+)$ ]] || die "--domains must be MIN-MAX"
DMIN="${BASH_REMATCH[1]}"; DMAX="${BASH_REMATCH[2]}"
[ "$DMIN" -le "$DMAX" ] && [ "$DMAX" -le 230 ] || die "--domains must lie within 0-230"
# Names become file names, certificate subjects and XML text; paths go into
# XML and into a comma-separated URI list.
for n in "${NAMES[@]}" "${CLIENT_ONLY[@]}"; do
    [[ "$n" =~ ^[A-Za-z0-9][A-Za-z0-9._-]{0,63}$ ]] || die "a NAME is letters, digits, '.', '_', '-' (got '$n')"
    [ "$n" != ca ] && [ "$n" != governance ] && [ "$n" != permissions ] || die "'$n' is a reserved name"
done
[ -z "$(printf '%s\n' "${NAMES[@]}" "${CLIENT_ONLY[@]}" | sort | uniq -d)" ] || die "a NAME is given twice"
case "$BASE" in *,*) die "--base must be one URI" ;; esac
command -v openssl >/dev/null || die "openssl is missing (scripts/install-deps.sh installs it)"

plain_path() {
    case "$1" in *[,\&\<\>\"\'\ ]*) die "DIR must not contain spaces, commas, quotes or XML special characters" ;; esac
}
plain_path "$DIR"
mkdir -p "$DIR"
DIR="$(cd "$DIR" && pwd)"
plain_path "$DIR"
umask 077

ORG="vantrel test domain"
ossl() { openssl "$@" 2>/dev/null || die "openssl $1 failed"; }
newkey() { ossl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$1"; chmod 600 "$1"; }

newkey "$DIR/ca.key"
ossl req -x509 -new -key "$DIR/ca.key" -sha256 -days "$DAYS" -subj "/O=$ORG/CN=vantrel test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign,digitalSignature" \
    -out "$DIR/ca.pem"
chmod 644 "$DIR/ca.pem"

subject() { openssl x509 -in "$1" -noout -subject -nameopt RFC2253 | sed 's/^subject=//'; }

domains_xml() {
    echo "$1<domains><id_range><min>$DMIN</min><max>$DMAX</max></id_range></domains>"
}

# rule KIND TOPIC...: a publish or subscribe rule over every partition.
rule() {
    local kind="$1"; shift
    echo "        <$kind>"
    echo "          <topics>"
    for t in "$@"; do echo "            <topic>$t</topic>"; done
    echo "          </topics>"
    echo "          <partitions><partition>*</partition></partitions>"
    echo "        </$kind>"
}

NOT_BEFORE="$(date -u +%Y-%m-%dT%H:%M:%S -d '-1 hour')"
NOT_AFTER="$(date -u +%Y-%m-%dT%H:%M:%S -d "+$DAYS days")"

# grant NAME full|client-only
grant() {
    local name="$1" side="$2"
    echo "    <grant name=\"$name\">"
    echo "      <subject_name>$(subject "$DIR/$name.pem")</subject_name>"
    echo "      <validity><not_before>$NOT_BEFORE</not_before><not_after>$NOT_AFTER</not_after></validity>"
    echo "      <allow_rule>"
    domains_xml "        "
    if [ "$side" = full ]; then
        rule publish 'quarnix_intern_*' 'vantrel/*'
        rule subscribe 'quarnix_intern_*' 'vantrel/*'
    else
        rule publish 'quarnix_intern_*'
        rule subscribe 'quarnix_intern_*' 'vantrel/*/toClient'
    fi
    echo "      </allow_rule>"
    echo "      <default>DENY</default>"
    echo "    </grant>"
}

identity() {
    local name="$1"
    newkey "$DIR/$name.key"
    ossl req -new -key "$DIR/$name.key" -subj "/O=$ORG/CN=$name" -out "$DIR/$name.csr"
    ossl x509 -req -in "$DIR/$name.csr" -CA "$DIR/ca.pem" -CAkey "$DIR/ca.key" -CAcreateserial \
        -sha256 -days "$DAYS" -out "$DIR/$name.pem"
    rm -f "$DIR/$name.csr" "$DIR/ca.srl"
    chmod 644 "$DIR/$name.pem"
    cat > "$DIR/$name.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<CycloneDDS xmlns="https://cdds.io/config">
  <Domain id="any">
    <Security>
      <Authentication>
        <IdentityCertificate>file:$DIR/$name.pem</IdentityCertificate>
        <PrivateKey>file:$DIR/$name.key</PrivateKey>
        <IdentityCA>file:$DIR/ca.pem</IdentityCA>
      </Authentication>
      <AccessControl>
        <Governance>file:$DIR/governance.p7s</Governance>
        <PermissionsCA>file:$DIR/ca.pem</PermissionsCA>
        <Permissions>file:$DIR/permissions.p7s</Permissions>
      </AccessControl>
      <Cryptographic/>
    </Security>
  </Domain>
</CycloneDDS>
EOF
    chmod 644 "$DIR/$name.xml"
}

for n in "${NAMES[@]}" "${CLIENT_ONLY[@]}"; do identity "$n"; done

cat > "$DIR/governance.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<dds xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
  <domain_access_rules>
    <domain_rule>
$(domains_xml "      ")
      <allow_unauthenticated_participants>false</allow_unauthenticated_participants>
      <enable_join_access_control>true</enable_join_access_control>
      <discovery_protection_kind>ENCRYPT</discovery_protection_kind>
      <liveliness_protection_kind>ENCRYPT</liveliness_protection_kind>
      <rtps_protection_kind>$RTPS_KIND</rtps_protection_kind>
      <topic_access_rules>
        <topic_rule>
          <topic_expression>*</topic_expression>
          <enable_discovery_protection>true</enable_discovery_protection>
          <enable_liveliness_protection>true</enable_liveliness_protection>
          <enable_read_access_control>true</enable_read_access_control>
          <enable_write_access_control>true</enable_write_access_control>
          <metadata_protection_kind>$SAMPLE_KIND</metadata_protection_kind>
          <data_protection_kind>$SAMPLE_KIND</data_protection_kind>
        </topic_rule>
      </topic_access_rules>
    </domain_rule>
  </domain_access_rules>
</dds>
EOF

{
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<dds xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
    echo '  <permissions>'
    for n in "${NAMES[@]}"; do grant "$n" full; done
    for n in "${CLIENT_ONLY[@]}"; do grant "$n" client-only; done
    echo '  </permissions>'
    echo '</dds>'
} > "$DIR/permissions.xml"

for doc in governance permissions; do
    chmod 644 "$DIR/$doc.xml"
    ossl smime -sign -in "$DIR/$doc.xml" -text -signer "$DIR/ca.pem" -inkey "$DIR/ca.key" -out "$DIR/$doc.p7s"
    chmod 644 "$DIR/$doc.p7s"
done

for n in "${NAMES[@]}" "${CLIENT_ONLY[@]}"; do
    echo "$n CYCLONEDDS_URI=$BASE,file://$DIR/$n.xml"
done
