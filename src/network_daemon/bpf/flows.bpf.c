/* SPDX-License-Identifier: MIT OR GPL-2.0-only */
/*
 * Kernel side of the flow source: every IP socket of the machine (any
 * protocol; an MPTCP socket's subflows as that socket)
 * gets an owner and its executable when it is created (or, when accepted,
 * its listener's), counts of the payload bytes it sends and receives, and
 * one closing record with its final counts. Each user's records hold at
 * most a share of the map; what finds no room is still counted, without
 * its program.
 *
 * The programs and the steps of counting a packet are here; the maps, the
 * shares, the program announcements, the listeners, the packet reads and
 * the host-naming captures are in the headers beside this file.
 */
#include <linux/bpf.h>
#include <bpf/bpf_helpers.h>
#include <bpf/bpf_core_read.h>
#include <bpf/bpf_endian.h>

#include "flow_records.h"
#include "kernel_types.bpf.h"
#include "maps.bpf.h"
#include "share.bpf.h"
#include "announce.bpf.h"
#include "listeners.bpf.h"
#include "packet.bpf.h"
#include "names.bpf.h"

/* Marks the counts final, once. The record itself hands them over: the
 * daemon reads and removes it. A delete or a message here would cost every
 * closing socket's program. */
static __always_inline void finish(struct kivimo_flow *flow, __u64 cookie)
{
    if (__sync_fetch_and_or(&flow->flags, KIVIMO_FLOW_FINISHED) & KIVIMO_FLOW_FINISHED)
        return;
    __u32 zero = 0;
    struct kivimo_finished_list *list = bpf_map_lookup_elem(&finished_keys, &zero);
    if (!list)
        return;
    list->keys[list->written & (KIVIMO_FINISHED_SLOTS - 1)] = cookie;
    /* The key before the count that shows it. */
    asm volatile("" ::: "memory");
    list->written++;
    if (++list->waiting < WAKE_FINISHED)
        return;
    list->waiting = 0;
    struct kivimo_finished_event *event = bpf_ringbuf_reserve(&events, sizeof *event, 0);
    if (!event)
        return;
    event->kind = KIVIMO_EVENT_FINISHED;
    event->pad = 0;
    bpf_ringbuf_submit(event, BPF_RB_FORCE_WAKEUP);
}

/* A TCP socket is done once its program let go of it and its FIN went out
 * (or a reset went either way): TCP sends the FIN after the last payload
 * the program wrote, and what arrives after the program closed the socket
 * is never read by it. So arriving FINs need no look at the records.
 * Watching the packets costs less than a callback at every state change. */
static __always_inline int tcp_done(__u32 flags)
{
    return (flags & (KIVIMO_FLOW_RELEASED | KIVIMO_FLOW_SUBFLOW)) && (flags & KIVIMO_FLOW_FIN_SENT);
}

/* Every IP socket a program creates, whatever its protocol: TCP, UDP,
 * UDP-Lite, ping, SCTP, MPTCP, raw. */
SEC("cgroup/sock_create")
int sock_create(struct bpf_sock *sk)
{
    if (sk->family != AF_INET && sk->family != AF_INET6)
        return 1;
    __u64 cookie = bpf_get_socket_cookie(sk);
    __u64 pid_tgid = bpf_get_current_pid_tgid();
    struct kivimo_flow flow = {};
    flow.tgid = pid_tgid >> 32;
    flow.uid = (__u32)bpf_get_current_uid_gid();
    flow.charged = flow.uid;
    flow.protocol = sk->protocol;
    flow.flags = KIVIMO_FLOW_OWNED;
    if (!announce_program(flow.tgid, &flow.executable))
        flow.flags |= KIVIMO_FLOW_UNANNOUNCED;
    /* Over its share, the socket's first payload makes a record of its own
     * with the owner kept here. */
    if (!add_record(&cookie, &flow))
        keep_owner(sk, &flow);
    return 1;
}

SEC("cgroup/sock_release")
int sock_release(struct bpf_sock *sk)
{
    __u64 cookie = bpf_get_socket_cookie(sk);
    struct kivimo_flow *flow = bpf_map_lookup_elem(&flows, &cookie);
    if (!flow) {
        /* One over its user's share may have listened all the same. */
        if (sk->state == TCP_LISTEN)
            leave_listeners(cookie);
        return 1;
    }
    if (flow->flags & KIVIMO_FLOW_FINISHED)
        return 1;
    /* Usually the owner closing it, still running its program. */
    if (flow->flags & KIVIMO_FLOW_UNANNOUNCED)
        retry_announcement(flow);
    if (flow->flags & KIVIMO_FLOW_LISTENS)
        leave_listeners(cookie);
    /* A connected TCP socket still sends what its program wrote after this. */
    __u32 state = sk->state;
    /* So does an MPTCP socket, through its subflows, which take its owner
     * from this record: it stays until the daemon lets it go. */
    if ((flow->protocol == IPPROTO_TCP || flow->protocol == IPPROTO_MPTCP)
        && (state == TCP_ESTABLISHED || state == TCP_CLOSE_WAIT)) {
        __u32 flags = __sync_fetch_and_or(&flow->flags, KIVIMO_FLOW_RELEASED) | KIVIMO_FLOW_RELEASED;
        if (tcp_done(flags))
            finish(flow, cookie);
        return 1;
    }
    /* A socket that carried no byte (nor has a record of another remote)
     * leaves nothing to hand over: its record goes here, so that sockets
     * opened and closed in a loop never wake the daemon. */
    if (flow->bytes_in == 0 && flow->bytes_out == 0 && !(flow->flags & KIVIMO_FLOW_HAS_REMOTE)) {
        __u32 charge = flow->charged;
        if (bpf_map_delete_elem(&flows, &cookie) == 0)
            give_back_room(charge);
        return 1;
    }
    finish(flow, cookie);
    return 1;
}

/* The record of a UDP socket's datagrams with remote (and port), when that
 * is not the socket's first remote: keyed apart from every socket cookie
 * (those stay below 2^63). A key two remotes of the socket share leaves the
 * second with the first's record. */
static __always_inline struct kivimo_flow *remote_part(__u64 cookie, struct kivimo_flow *flow, const __u32 *remote,
                                                       __u16 port, int egress, __u64 payload)
{
    const __u32 *first = (const __u32 *)flow->remote;
    if (remote[0] == first[0] && remote[1] == first[1] && remote[2] == first[2] && remote[3] == first[3]
        && port == flow->remote_port)
        return flow;
    __u64 mix = cookie * 0x9e3779b97f4a7c15ull;
    mix ^= ((__u64)remote[0] << 32 | remote[1]) * 0xc2b2ae3d27d4eb4full;
    mix ^= ((__u64)remote[2] << 32 | remote[3]) * 0x165667b19e3779f9ull;
    mix ^= (__u64)port * 0x27d4eb2f165667c5ull;
    __u64 key = (mix >> 1) | (1ull << 63);
    struct kivimo_flow *part = bpf_map_lookup_elem(&flows, &key);
    if (!part) {
        struct kivimo_flow fresh = {};
        fresh.tgid = flow->tgid;
        fresh.uid = flow->uid;
        fresh.charged = flow->charged;
        fresh.executable = flow->executable;
        fresh.protocol = flow->protocol;
        fresh.remote_family = flow->remote_family;
        fresh.local_port = flow->local_port;
        fresh.remote_port = port;
        __u32 *kept = (__u32 *)fresh.remote;
        kept[0] = remote[0];
        kept[1] = remote[1];
        kept[2] = remote[2];
        kept[3] = remote[3];
        fresh.flags = (flow->flags & KIVIMO_FLOW_OWNED) | KIVIMO_FLOW_HAS_REMOTE | KIVIMO_FLOW_PART;
        fresh.socket = cookie;
        if (!add_record(&key, &fresh)) {
            part = bpf_map_lookup_elem(&flows, &key);
            if (!part) {
                overflow_bytes(payload, egress);
                return 0;
            }
        } else {
            part = bpf_map_lookup_elem(&flows, &key);
        }
    }
    if (!part || part->socket != cookie)
        return flow;
    const __u32 *theirs = (const __u32 *)part->remote;
    if (remote[0] != theirs[0] || remote[1] != theirs[1] || remote[2] != theirs[2] || remote[3] != theirs[3])
        return flow;
    return part;
}

/* Payload that reaches a listening socket: data on a connection request
 * (TCP Fast Open) or a client's first segment while its connection is still
 * in the handshake. It belongs to the connection it opens, which has no
 * socket of its own yet, so it gets a record of its own, keyed by listener
 * and peer, owned as the accepted socket will be, and final at once: the
 * daemon reads and removes it at its next scan. Its sequence mark is that
 * connection's alone (a SYN of another connection from the same peer and
 * port is told apart by its first sequence number), so data a server without
 * Fast Open dropped from the SYN and got again with the handshake's last ACK
 * counts once. The listener's own record and marks are never touched. */
static __always_inline void count_handshake(struct __sk_buff *skb, struct bpf_sock *listening,
                                            const struct packet *packet)
{
    __u32 remote[4] = {};
    if (!packet->payload || !read_remote(skb, packet, remote))
        return;
    __u16 remote_port = packet->transport->ports[0];
    __u32 sequence = packet->transport->sequence;
    __u8 flags = tcp_flags(packet);
    __u64 payload = packet->payload;
    __u64 listener = bpf_get_socket_cookie(skb);
    __u64 mix = listener * 0x9e3779b97f4a7c15ull;
    mix ^= ((__u64)remote[0] << 32 | remote[1]) * 0xc2b2ae3d27d4eb4full;
    mix ^= ((__u64)remote[2] << 32 | remote[3]) * 0x165667b19e3779f9ull;
    mix ^= ((__u64)remote_port << 16 | listening->src_port) * 0x85ebca77c2b2ae63ull;
    __u64 key = (mix >> 1) | (1ull << 63);
    __u32 end = payload_end(sequence, payload, flags);
    __u32 first = bpf_ntohl(sequence);
    struct kivimo_flow *known = bpf_map_lookup_elem(&flows, &key);
    if (known) {
        const __u32 *theirs = (const __u32 *)known->remote;
        if (known->socket != listener || known->remote_port != remote_port || remote[0] != theirs[0]
            || remote[1] != theirs[1] || remote[2] != theirs[2] || remote[3] != theirs[3]
            || ((flags & TCP_SYN) && known->sent_end != first)) {
            overflow_bytes(payload, 0);
            return;
        }
        __s32 ahead = (__s32)(end - known->received_end);
        if (ahead > 0) {
            known->received_end = end;
            __sync_fetch_and_add(&known->bytes_in, (__u64)ahead);
        }
        return;
    }
    struct kivimo_flow fresh = {};
    fresh.protocol = IPPROTO_TCP;
    fresh.remote_family = packet->family;
    fresh.local_port = listening->src_port;
    fresh.remote_port = remote_port;
    __builtin_memcpy(fresh.remote, remote, sizeof fresh.remote);
    fresh.bytes_in = payload;
    fresh.received_end = end;
    /* Which connection the mark is of: its SYN's sequence number. */
    fresh.sent_end = (flags & TCP_SYN) ? first : first - 1;
    fresh.socket = listener;
    fresh.charged = KIVIMO_CHARGE_UNOWNED;
    struct kivimo_flow *owner = bpf_map_lookup_elem(&flows, &listener);
    if (owner && (owner->flags & KIVIMO_FLOW_OWNED)) {
        fresh.tgid = owner->tgid;
        fresh.uid = owner->uid;
        fresh.executable = owner->executable;
        fresh.charged = KIVIMO_CHARGE_ACCEPTED;
        fresh.flags = KIVIMO_FLOW_OWNED;
    } else {
        own_by_listener(&fresh, skb, listening);
    }
    fresh.flags |= KIVIMO_FLOW_HAS_REMOTE | KIVIMO_FLOW_PART | KIVIMO_FLOW_RECEIVED_SEQUENCE;
    if (!add_record(&key, &fresh)) {
        overflow_bytes(payload, 0);
        return;
    }
    struct kivimo_flow *made = bpf_map_lookup_elem(&flows, &key);
    if (made)
        finish(made, key);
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

/* Whether the packet's bytes are sk's to count. TCP and UDP packets belong
 * to sockets of theirs only; a raw socket's bytes, or ones whose transport
 * was not reached, count under the socket's protocol, as bytes, nothing
 * more. */
static __always_inline int belongs_to(struct bpf_sock *sk, struct packet *packet)
{
    if (sk->protocol == packet->protocol && sk->type != SOCK_RAW)
        return 1;
    if (packet->reachable && sk->type != SOCK_RAW
        && (packet->protocol == IPPROTO_TCP || packet->protocol == IPPROTO_UDP))
        return 0;
    packet->protocol = sk->protocol;
    packet->ported = 0;
    packet->stream = 0;
    packet->ending = 0;
    return 1;
}

/* The record of a socket that has none yet: one older than these programs,
 * one over its user's share, a subflow of an MPTCP socket, or one a server
 * accepted. Made within the share it is charged to; what finds no room
 * counts without a record. */
static __always_inline struct kivimo_flow *make_record(struct __sk_buff *skb, struct bpf_sock *sk,
                                                       const struct packet *packet, __u64 *cookie)
{
    struct kivimo_flow fresh = {};
    fresh.protocol = packet->protocol;
    fresh.local_port = sk->src_port;
    fresh.charged = KIVIMO_CHARGE_UNOWNED;
    if (!owner_kept(&fresh, sk) && !(packet->stream && own_by_mptcp(&fresh, sk)) && packet->stream)
        own_by_listener(&fresh, skb, sk);
    /* The kernel's own raw sockets (its ICMP replies) have no program:
     * one of a program has its record from its creation. */
    if (!(fresh.flags & KIVIMO_FLOW_OWNED) && sk->type == SOCK_RAW)
        return 0;
    int added = add_record(cookie, &fresh);
    if (!added && fresh.charged != KIVIMO_CHARGE_UNOWNED && !bpf_map_lookup_elem(&flows, cookie)) {
        /* A subflow over its owner's share: still its owner's bytes. */
        fresh.charged = KIVIMO_CHARGE_UNOWNED;
        added = add_record(cookie, &fresh);
    }
    /* Not added: another CPU made it meanwhile, or there is no room. */
    struct kivimo_flow *flow = bpf_map_lookup_elem(&flows, cookie);
    if (!flow && !added)
        overflow_bytes(packet->payload, packet->egress);
    return flow;
}

/* The socket's record. Only payload makes one: a late ACK or FIN of a
 * socket already handed over must not bring it back. */
static __always_inline struct kivimo_flow *find_or_make_record(struct __sk_buff *skb, struct bpf_sock *sk,
                                                               const struct packet *packet, __u64 *cookie)
{
    struct kivimo_flow *flow = bpf_map_lookup_elem(&flows, cookie);
    if (flow || packet->payload == 0)
        return flow;
    return make_record(skb, sk, packet, cookie);
}

/* Keeps the socket's first remote in its record. The bytes of a socket
 * without connection (UDP, UDP-Lite, ping, raw...) go to each remote they
 * went to or came from: the record this gives, null when they count in no
 * record. */
static __always_inline struct kivimo_flow *note_remote(struct __sk_buff *skb, struct kivimo_flow *flow,
                                                       const struct packet *packet, __u64 cookie)
{
    if (!(flow->flags & KIVIMO_FLOW_HAS_REMOTE)) {
        if ((void *)(packet->ip + 40) <= packet->data_end) {
            __builtin_memcpy(flow->remote, packet->ip + packet->address_offset, 16);
            /* An IPv4 address is the first four bytes. */
            if (packet->address_bytes == 4)
                __builtin_memset(flow->remote + 4, 0, 12);
        } else if (packet->address_bytes == 4) {
            bpf_skb_load_bytes(skb, packet->address_offset, flow->remote, 4);
        } else {
            bpf_skb_load_bytes(skb, packet->address_offset, flow->remote, 16);
        }
        flow->remote_port = remote_port(packet);
        flow->remote_family = packet->family;
        __sync_fetch_and_or(&flow->flags, KIVIMO_FLOW_HAS_REMOTE);
        return flow;
    }
    if (packet->stream || !packet->payload)
        return flow;
    __u32 remote[4] = {};
    if (!read_remote(skb, packet, remote))
        return 0;
    return remote_part(cookie, flow, remote, remote_port(packet), packet->egress, packet->payload);
}

/* Hands the daemon what names the hosts a socket talks to: its DNS queries,
 * the answers to them, and the TLS hello a TCP socket sends first. */
static __always_inline void capture_names(struct __sk_buff *skb, struct kivimo_flow *flow, const struct packet *packet,
                                          __u64 cookie)
{
    if (!packet->payload || !packet->ported)
        return;
    const __u16 dns = bpf_htons(53);
    if (packet->egress && packet->transport->ports[1] == dns) {
        note_query(skb, flow, packet, cookie);
    } else if (!packet->egress && packet->transport->ports[0] == dns) {
        if (answers_query(skb, flow, packet))
            capture(skb, KIVIMO_EVENT_DNS, payload_offset(packet), packet->payload, cookie, flow);
    } else if (packet->egress && packet->stream && flow->bytes_out == 0 && packet->payload > 5
               && tls_handshake(skb, packet)) {
        capture(skb, KIVIMO_EVENT_HELLO, payload_offset(packet), packet->payload, cookie, flow);
    }
}

/* Adds the packet's payload to the record's counts. TCP counts what it
 * carried once: only payload beyond the furthest seen each way is new, and
 * a retransmission is not. */
static __always_inline void count_new_bytes(struct kivimo_flow *flow, const struct packet *packet)
{
    __u64 payload = packet->payload;
    if (payload && packet->stream) {
        __u32 end = payload_end(packet->transport->sequence, payload, tcp_flags(packet));
        __u32 *furthest = packet->egress ? &flow->sent_end : &flow->received_end;
        __u32 seen = packet->egress ? KIVIMO_FLOW_SENT_SEQUENCE : KIVIMO_FLOW_RECEIVED_SEQUENCE;
        if (flow->flags & seen) {
            __s32 ahead = (__s32)(end - *furthest);
            payload = ahead > 0 ? (__u64)ahead : 0;
        } else {
            __sync_fetch_and_or(&flow->flags, seen);
        }
        if (payload)
            *furthest = end;
    }
    if (!payload)
        return;
    if (packet->egress)
        __sync_fetch_and_add(&flow->bytes_out, payload);
    else
        __sync_fetch_and_add(&flow->bytes_in, payload);
}

/* A FIN going out, or a reset either way, ends what the socket sends: its
 * record is final once its program let go of it too. */
static __always_inline void finish_when_done(struct kivimo_flow *flow, const struct packet *packet, __u64 cookie)
{
    if (!packet->ending)
        return;
    __u32 seen = (tcp_flags(packet) & TCP_RST) ? KIVIMO_FLOW_FIN_SENT | KIVIMO_FLOW_FIN_RECEIVED : KIVIMO_FLOW_FIN_SENT;
    __u32 flags = __sync_fetch_and_or(&flow->flags, seen) | seen;
    if (tcp_done(flags))
        finish(flow, cookie);
}

/* Adds one packet's payload to its socket's counts. */
static __always_inline int count(struct __sk_buff *skb, int egress)
{
    struct bpf_sock *any = skb->sk;
    if (!any)
        return 1;
    struct transport transport = {};
    struct packet packet = {};
    if (!parse_packet(skb, egress, &packet, &transport))
        return 1;
    if (!egress && packet.stream && (tcp_flags(&packet) & (TCP_SYN | TCP_ACK)) == TCP_SYN)
        note_request(skb, any);
    /* Most packets without payload (ACKs) change nothing. */
    if (packet.payload == 0 && !packet.ending)
        return 1;
    struct bpf_sock *sk = bpf_sk_fullsock(any);
    if (!sk || !belongs_to(sk, &packet))
        return 1;
    if (!egress && packet.stream && sk->state == TCP_LISTEN) {
        count_handshake(skb, sk, &packet);
        return 1;
    }
    __u64 cookie = bpf_get_socket_cookie(skb);
    struct kivimo_flow *flow = find_or_make_record(skb, sk, &packet, &cookie);
    /* Final, and waiting for the daemon: late packets of the socket change
     * nothing. */
    if (!flow || (flow->flags & KIVIMO_FLOW_FINISHED))
        return 1;
    /* Payload a program sends mostly leaves in its own process. */
    if (egress && (flow->flags & KIVIMO_FLOW_UNANNOUNCED))
        retry_announcement(flow);
    flow = note_remote(skb, flow, &packet, cookie);
    if (!flow)
        return 1;
    capture_names(skb, flow, &packet, cookie);
    count_new_bytes(flow, &packet);
    finish_when_done(flow, &packet, cookie);
    return 1;
}

SEC("cgroup_skb/ingress")
int skb_ingress(struct __sk_buff *skb)
{
    return count(skb, 0);
}

SEC("cgroup_skb/egress")
int skb_egress(struct __sk_buff *skb)
{
    return count(skb, 1);
}

char LICENSE[] SEC("license") = "Dual MIT/GPL";
