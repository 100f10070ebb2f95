/* SPDX-License-Identifier: MIT OR GPL-2.0-only */
/* What the counting reads of a packet, and the reads themselves. */
#ifndef KIVIMO_PACKET_BPF_H
#define KIVIMO_PACKET_BPF_H

#include <linux/bpf.h>
#include <bpf/bpf_helpers.h>
#include <bpf/bpf_endian.h>

#include "kernel_types.bpf.h"

/* IPv6 extension headers walked to reach the transport, at most. */
#define IPV6_EXTENSIONS 8
/* Past this many bytes of headers the transport is not looked for. */
#define IP_HEADERS_MAX 1024

/* The fields of a packet's transport header that helper calls read into
 * memory: kept apart from struct packet, whose fields then stay in
 * registers, where the checker keeps what it knows of them. */
struct transport {
    /* Source and destination port, network byte order. */
    __u16 ports[2];
    /* TCP's data offset and flags. */
    __u8 tcp[2];
    /* TCP's sequence number, network byte order. */
    __u32 sequence;
};

/* A packet as its headers describe it. The headers are read in place when
 * the packet's linear part holds them (ip up to data_end), which is nearly
 * always; a helper call per field costs more. */
struct packet {
    __u8 *ip;
    void *data_end;
    struct transport *transport;
    /* The bytes past the network and transport headers. */
    __u64 payload;
    /* The length of the IP headers (with the IPv6 extension headers
     * walked) and of the transport header. */
    __u32 network_bytes;
    __u32 transport_bytes;
    /* Where the remote address lies in the IP header, and its size. */
    __u32 address_offset;
    __u32 address_bytes;
    __u16 family;
    __u8 protocol;
    int egress;
    /* The transport header was reached: past it is payload. */
    int reachable;
    /* TCP or UDP, with ports. */
    int ported;
    /* TCP. */
    int stream;
    /* A TCP packet that ends its socket's sending: a FIN going out, or a
     * reset either way. */
    int ending;
};

/* Where the payload starts. */
static __always_inline __u32 payload_offset(const struct packet *packet)
{
    return packet->network_bytes + packet->transport_bytes;
}

/* The remote port of a packet with ports. */
static __always_inline __u16 remote_port(const struct packet *packet)
{
    return packet->egress ? packet->transport->ports[1] : packet->transport->ports[0];
}

static __always_inline __u8 tcp_flags(const struct packet *packet)
{
    return packet->transport->tcp[1];
}

/* Whether an IPv6 next header is an extension header walked past. */
static __always_inline int ipv6_extension(__u8 next)
{
    return next == IPV6_HOP_BY_HOP || next == IPV6_ROUTING || next == IPV6_FRAGMENT || next == IPV6_AUTHENTICATION
        || next == IPV6_DESTINATION;
}

/* Walks an IPv6 packet's extension headers (hop-by-hop, routing, fragment,
 * authentication, destination options), a few at most, to its transport
 * header: its protocol and offset. False when the transport cannot be
 * reached: a later fragment, too many headers, a header cut short. */
static __always_inline int ipv6_transport(struct __sk_buff *skb, __u8 *protocol, __u32 *offset)
{
    __u8 next = *protocol;
    __u32 at = 40;
#pragma unroll
    for (int i = 0; i < IPV6_EXTENSIONS; i++) {
        if (!ipv6_extension(next)) {
            *protocol = next;
            *offset = at;
            return 1;
        }
        __u8 header[4] = {};
        if (bpf_skb_load_bytes(skb, at, header, sizeof header) != 0)
            return 0;
        if (next == IPV6_FRAGMENT) {
            /* Only the first fragment holds the transport header. */
            if ((header[2] << 8 | header[3]) & 0xfff8)
                return 0;
            at += 8;
        } else if (next == IPV6_AUTHENTICATION) {
            at += (header[1] + 2) * 4;
        } else {
            at += (header[1] + 1) * 8;
        }
        next = header[0];
        if (at > IP_HEADERS_MAX)
            return 0;
    }
    if (ipv6_extension(next))
        return 0;
    *protocol = next;
    *offset = at;
    return 1;
}

/* The header length of a transport other than TCP and UDP, and its ports
 * where it has them (UDP-Lite, SCTP); ICMP's echo header; 0 for the rest,
 * whose bytes all count. */
static __always_inline __u32 other_transport(struct __sk_buff *skb, __u8 protocol, __u32 offset, __u16 *ports)
{
    if (protocol == IPPROTO_UDPLITE || protocol == IPPROTO_SCTP) {
        if (bpf_skb_load_bytes(skb, offset, ports, 4) != 0)
            ports[0] = ports[1] = 0;
        return protocol == IPPROTO_SCTP ? 12 : 8;
    }
    if (protocol == IPPROTO_ICMP || protocol == IPPROTO_ICMPV6)
        return 8;
    return 0;
}

/* The packet's remote address, IPv4 in the first word. */
static __always_inline int read_remote(struct __sk_buff *skb, const struct packet *packet, __u32 *address)
{
    if ((void *)(packet->ip + 40) <= packet->data_end) {
        __builtin_memcpy(address, packet->ip + packet->address_offset, 16);
        if (packet->address_bytes == 4)
            address[1] = address[2] = address[3] = 0;
        return 1;
    }
    return bpf_skb_load_bytes(skb, packet->address_offset, address, packet->address_bytes == 16 ? 16 : 4) == 0;
}

/* The sequence number just past a TCP segment's payload: a SYN takes one
 * number before its data. */
static __always_inline __u32 payload_end(__u32 sequence, __u64 payload, __u8 tcp_flags)
{
    return bpf_ntohl(sequence) + (__u32)payload + ((tcp_flags & TCP_SYN) ? 1 : 0);
}

/* The IP header: the family, where the remote address lies and the
 * protocol, past the IPv6 extension headers. False for a packet that is not
 * IP, or whose header cannot be read. The fields are set last: values held
 * across the extension headers' walk would cost it a spill at each step. */
static __always_inline int parse_ip(struct __sk_buff *skb, struct packet *packet)
{
    __u8 *ip = packet->ip;
    __u8 first = 0;
    if ((void *)(ip + 1) <= packet->data_end)
        first = ip[0];
    else if (bpf_skb_load_bytes(skb, 0, &first, 1) != 0)
        return 0;
    int v6 = (first >> 4) == 6;
    if (!v6 && (first >> 4) != 4)
        return 0;
    __u32 protocol_offset = v6 ? 6 : 9;
    /* The packet's protocol is its socket's: the socket itself is looked at
     * only for packets that change its counts. */
    __u8 protocol = 0;
    if ((void *)(ip + 40) <= packet->data_end)
        protocol = ip[protocol_offset];
    else if (bpf_skb_load_bytes(skb, protocol_offset, &protocol, 1) != 0)
        return 0;
    /* A packet whose transport cannot be reached still counts, all of it
     * past the headers walked, as its socket's. */
    packet->reachable = 1;
    if (v6) {
        packet->network_bytes = 40;
        if (ipv6_extension(protocol)) {
            __u32 walked = 40;
            packet->reachable = ipv6_transport(skb, &protocol, &walked);
            packet->network_bytes = walked > IP_HEADERS_MAX ? IP_HEADERS_MAX : walked;
        }
        packet->address_offset = packet->egress ? 24 : 8;
        packet->family = AF_INET6;
        packet->address_bytes = 16;
    } else {
        packet->network_bytes = (first & 0xf) * 4;
        packet->address_offset = packet->egress ? 16 : 12;
        packet->family = AF_INET;
        packet->address_bytes = 4;
    }
    packet->protocol = protocol;
    return 1;
}

/* The transport header, once reached: the ports, TCP's sequence number and
 * flags, and so where the payload starts. False when a TCP or UDP header
 * cannot be read. */
static __always_inline int parse_transport(struct __sk_buff *skb, struct packet *packet)
{
    if (!packet->reachable)
        return 1;
    __u8 protocol = packet->protocol;
    __u32 network_bytes = packet->network_bytes;
    struct transport *fields = packet->transport;
    if (protocol != IPPROTO_TCP && protocol != IPPROTO_UDP) {
        packet->transport_bytes = other_transport(skb, protocol, network_bytes, fields->ports);
        return 1;
    }
    __u8 *header = packet->ip + network_bytes;
    if (network_bytes <= 60 && (void *)(header + 14) <= packet->data_end) {
        fields->ports[0] = *(__u16 *)header;
        fields->ports[1] = *(__u16 *)(header + 2);
        fields->sequence = *(__u32 *)(header + 4);
        fields->tcp[0] = header[12];
        fields->tcp[1] = header[13];
    } else {
        if (bpf_skb_load_bytes(skb, network_bytes, fields->ports, sizeof fields->ports) != 0)
            return 0;
        if (protocol == IPPROTO_TCP
            && (bpf_skb_load_bytes(skb, network_bytes + 4, &fields->sequence, 4) != 0
                || bpf_skb_load_bytes(skb, network_bytes + 12, fields->tcp, 2) != 0))
            return 0;
    }
    packet->transport_bytes = protocol == IPPROTO_TCP ? (fields->tcp[0] >> 4) * 4 : 8;
    packet->ported = 1;
    packet->stream = protocol == IPPROTO_TCP;
    return 1;
}

/* Reads what the counting needs of the packet's headers, the transport
 * header's fields into transport. False when they cannot be read: the packet
 * goes uncounted. */
static __always_inline int parse_packet(struct __sk_buff *skb, int egress, struct packet *packet,
                                        struct transport *transport)
{
    packet->ip = (__u8 *)(long)skb->data;
    packet->data_end = (void *)(long)skb->data_end;
    packet->transport = transport;
    packet->egress = egress;
    if (!parse_ip(skb, packet) || !parse_transport(skb, packet))
        return 0;
    __u32 headers = payload_offset(packet);
    packet->payload = skb->len > headers ? skb->len - headers : 0;
    packet->ending = packet->stream && (tcp_flags(packet) & (egress ? TCP_FIN | TCP_RST : TCP_RST));
    return 1;
}

#endif
