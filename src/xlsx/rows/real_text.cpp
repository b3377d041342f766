// The shortest decimal text of a double that reads back as the same double, byte for byte as
// std::to_chars(first, last, value) writes it, in about three quarters of its time: the result
// sheet of a million rows holds seven million reals, and the library's conversion of them was a
// tenth of the writing. The digits are found as Giulietti's Schubfach finds them: the bounds of
// the interval of reals that round to the double and the double itself, each multiplied by a
// 128-bit power of ten rounded to odd, give the one decimal of one digit fewer inside the
// interval if there is one, else the nearer of the two around the double. The text is then
// laid out fixed or scientific, whichever is shorter (fixed on a tie), as the library does.
#include "xlsx/rows/real_text.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace xlsx {

namespace {

// One 128-bit number in two halves, high * 2^64 + low. For 10^0 the formula below gives 2^127 + 1,
// so high is 0x8000000000000000 and low is 1.
struct Pow10Bits {
    std::uint64_t high;
    std::uint64_t low;
};

// For k in [-292, 324]: floor(10^k * 2^(127 - floor(log2 10^k))) + 1, a 128-bit number whose
// top bit is set (10^k scaled into [2^127, 2^128), rounded up).
constexpr int POW10_MIN = -292;
// Entry i belongs to 10^(i - 292), so 10^0 stands at index 292. The entries have to stay in
// ascending order without gaps, since shortest_decimal computes the index from the exponent and
// checks no bounds. The added 1 matters as well: round_to_odd counts on entries that are too large
// by at most one unit, not too small.
constexpr Pow10Bits POW10[] = {
    {0xff77b1fcbebcdc4fu, 0x25e8e89c13bb0f7bu}, {0x9faacf3df73609b1u, 0x77b191618c54e9adu},
    {0xc795830d75038c1du, 0xd59df5b9ef6a2418u}, {0xf97ae3d0d2446f25u, 0x4b0573286b44ad1eu},
    {0x9becce62836ac577u, 0x4ee367f9430aec33u}, {0xc2e801fb244576d5u, 0x229c41f793cda740u},
    {0xf3a20279ed56d48au, 0x6b43527578c11110u}, {0x9845418c345644d6u, 0x830a13896b78aaaau},
    {0xbe5691ef416bd60cu, 0x23cc986bc656d554u}, {0xedec366b11c6cb8fu, 0x2cbfbe86b7ec8aa9u},
    {0x94b3a202eb1c3f39u, 0x7bf7d71432f3d6aau}, {0xb9e08a83a5e34f07u, 0xdaf5ccd93fb0cc54u},
    {0xe858ad248f5c22c9u, 0xd1b3400f8f9cff69u}, {0x91376c36d99995beu, 0x23100809b9c21fa2u},
    {0xb58547448ffffb2du, 0xabd40a0c2832a78bu}, {0xe2e69915b3fff9f9u, 0x16c90c8f323f516du},
    {0x8dd01fad907ffc3bu, 0xae3da7d97f6792e4u}, {0xb1442798f49ffb4au, 0x99cd11cfdf41779du},
    {0xdd95317f31c7fa1du, 0x40405643d711d584u}, {0x8a7d3eef7f1cfc52u, 0x482835ea666b2573u},
    {0xad1c8eab5ee43b66u, 0xda3243650005eed0u}, {0xd863b256369d4a40u, 0x90bed43e40076a83u},
    {0x873e4f75e2224e68u, 0x5a7744a6e804a292u}, {0xa90de3535aaae202u, 0x711515d0a205cb37u},
    {0xd3515c2831559a83u, 0x0d5a5b44ca873e04u}, {0x8412d9991ed58091u, 0xe858790afe9486c3u},
    {0xa5178fff668ae0b6u, 0x626e974dbe39a873u}, {0xce5d73ff402d98e3u, 0xfb0a3d212dc81290u},
    {0x80fa687f881c7f8eu, 0x7ce66634bc9d0b9au}, {0xa139029f6a239f72u, 0x1c1fffc1ebc44e81u},
    {0xc987434744ac874eu, 0xa327ffb266b56221u}, {0xfbe9141915d7a922u, 0x4bf1ff9f0062baa9u},
    {0x9d71ac8fada6c9b5u, 0x6f773fc3603db4aau}, {0xc4ce17b399107c22u, 0xcb550fb4384d21d4u},
    {0xf6019da07f549b2bu, 0x7e2a53a146606a49u}, {0x99c102844f94e0fbu, 0x2eda7444cbfc426eu},
    {0xc0314325637a1939u, 0xfa911155fefb5309u}, {0xf03d93eebc589f88u, 0x793555ab7eba27cbu},
    {0x96267c7535b763b5u, 0x4bc1558b2f3458dfu}, {0xbbb01b9283253ca2u, 0x9eb1aaedfb016f17u},
    {0xea9c227723ee8bcbu, 0x465e15a979c1caddu}, {0x92a1958a7675175fu, 0x0bfacd89ec191ecau},
    {0xb749faed14125d36u, 0xcef980ec671f667cu}, {0xe51c79a85916f484u, 0x82b7e12780e7401bu},
    {0x8f31cc0937ae58d2u, 0xd1b2ecb8b0908811u}, {0xb2fe3f0b8599ef07u, 0x861fa7e6dcb4aa16u},
    {0xdfbdcece67006ac9u, 0x67a791e093e1d49bu}, {0x8bd6a141006042bdu, 0xe0c8bb2c5c6d24e1u},
    {0xaecc49914078536du, 0x58fae9f773886e19u}, {0xda7f5bf590966848u, 0xaf39a475506a899fu},
    {0x888f99797a5e012du, 0x6d8406c952429604u}, {0xaab37fd7d8f58178u, 0xc8e5087ba6d33b84u},
    {0xd5605fcdcf32e1d6u, 0xfb1e4a9a90880a65u}, {0x855c3be0a17fcd26u, 0x5cf2eea09a550680u},
    {0xa6b34ad8c9dfc06fu, 0xf42faa48c0ea481fu}, {0xd0601d8efc57b08bu, 0xf13b94daf124da27u},
    {0x823c12795db6ce57u, 0x76c53d08d6b70859u}, {0xa2cb1717b52481edu, 0x54768c4b0c64ca6fu},
    {0xcb7ddcdda26da268u, 0xa9942f5dcf7dfd0au}, {0xfe5d54150b090b02u, 0xd3f93b35435d7c4du},
    {0x9efa548d26e5a6e1u, 0xc47bc5014a1a6db0u}, {0xc6b8e9b0709f109au, 0x359ab6419ca1091cu},
    {0xf867241c8cc6d4c0u, 0xc30163d203c94b63u}, {0x9b407691d7fc44f8u, 0x79e0de63425dcf1eu},
    {0xc21094364dfb5636u, 0x985915fc12f542e5u}, {0xf294b943e17a2bc4u, 0x3e6f5b7b17b2939eu},
    {0x979cf3ca6cec5b5au, 0xa705992ceecf9c43u}, {0xbd8430bd08277231u, 0x50c6ff782a838354u},
    {0xece53cec4a314ebdu, 0xa4f8bf5635246429u}, {0x940f4613ae5ed136u, 0x871b7795e136be9au},
    {0xb913179899f68584u, 0x28e2557b59846e40u}, {0xe757dd7ec07426e5u, 0x331aeada2fe589d0u},
    {0x9096ea6f3848984fu, 0x3ff0d2c85def7622u}, {0xb4bca50b065abe63u, 0x0fed077a756b53aau},
    {0xe1ebce4dc7f16dfbu, 0xd3e8495912c62895u}, {0x8d3360f09cf6e4bdu, 0x64712dd7abbbd95du},
    {0xb080392cc4349decu, 0xbd8d794d96aacfb4u}, {0xdca04777f541c567u, 0xecf0d7a0fc5583a1u},
    {0x89e42caaf9491b60u, 0xf41686c49db57245u}, {0xac5d37d5b79b6239u, 0x311c2875c522ced6u},
    {0xd77485cb25823ac7u, 0x7d633293366b828cu}, {0x86a8d39ef77164bcu, 0xae5dff9c02033198u},
    {0xa8530886b54dbdebu, 0xd9f57f830283fdfdu}, {0xd267caa862a12d66u, 0xd072df63c324fd7cu},
    {0x8380dea93da4bc60u, 0x4247cb9e59f71e6eu}, {0xa46116538d0deb78u, 0x52d9be85f074e609u},
    {0xcd795be870516656u, 0x67902e276c921f8cu}, {0x806bd9714632dff6u, 0x00ba1cd8a3db53b7u},
    {0xa086cfcd97bf97f3u, 0x80e8a40eccd228a5u}, {0xc8a883c0fdaf7df0u, 0x6122cd128006b2ceu},
    {0xfad2a4b13d1b5d6cu, 0x796b805720085f82u}, {0x9cc3a6eec6311a63u, 0xcbe3303674053bb1u},
    {0xc3f490aa77bd60fcu, 0xbedbfc4411068a9du}, {0xf4f1b4d515acb93bu, 0xee92fb5515482d45u},
    {0x991711052d8bf3c5u, 0x751bdd152d4d1c4bu}, {0xbf5cd54678eef0b6u, 0xd262d45a78a0635eu},
    {0xef340a98172aace4u, 0x86fb897116c87c35u}, {0x9580869f0e7aac0eu, 0xd45d35e6ae3d4da1u},
    {0xbae0a846d2195712u, 0x8974836059cca10au}, {0xe998d258869facd7u, 0x2bd1a438703fc94cu},
    {0x91ff83775423cc06u, 0x7b6306a34627ddd0u}, {0xb67f6455292cbf08u, 0x1a3bc84c17b1d543u},
    {0xe41f3d6a7377eecau, 0x20caba5f1d9e4a94u}, {0x8e938662882af53eu, 0x547eb47b7282ee9du},
    {0xb23867fb2a35b28du, 0xe99e619a4f23aa44u}, {0xdec681f9f4c31f31u, 0x6405fa00e2ec94d5u},
    {0x8b3c113c38f9f37eu, 0xde83bc408dd3dd05u}, {0xae0b158b4738705eu, 0x9624ab50b148d446u},
    {0xd98ddaee19068c76u, 0x3badd624dd9b0958u}, {0x87f8a8d4cfa417c9u, 0xe54ca5d70a80e5d7u},
    {0xa9f6d30a038d1dbcu, 0x5e9fcf4ccd211f4du}, {0xd47487cc8470652bu, 0x7647c32000696720u},
    {0x84c8d4dfd2c63f3bu, 0x29ecd9f40041e074u}, {0xa5fb0a17c777cf09u, 0xf468107100525891u},
    {0xcf79cc9db955c2ccu, 0x7182148d4066eeb5u}, {0x81ac1fe293d599bfu, 0xc6f14cd848405531u},
    {0xa21727db38cb002fu, 0xb8ada00e5a506a7du}, {0xca9cf1d206fdc03bu, 0xa6d90811f0e4851du},
    {0xfd442e4688bd304au, 0x908f4a166d1da664u}, {0x9e4a9cec15763e2eu, 0x9a598e4e043287ffu},
    {0xc5dd44271ad3cdbau, 0x40eff1e1853f29feu}, {0xf7549530e188c128u, 0xd12bee59e68ef47du},
    {0x9a94dd3e8cf578b9u, 0x82bb74f8301958cfu}, {0xc13a148e3032d6e7u, 0xe36a52363c1faf02u},
    {0xf18899b1bc3f8ca1u, 0xdc44e6c3cb279ac2u}, {0x96f5600f15a7b7e5u, 0x29ab103a5ef8c0bau},
    {0xbcb2b812db11a5deu, 0x7415d448f6b6f0e8u}, {0xebdf661791d60f56u, 0x111b495b3464ad22u},
    {0x936b9fcebb25c995u, 0xcab10dd900beec35u}, {0xb84687c269ef3bfbu, 0x3d5d514f40eea743u},
    {0xe65829b3046b0afau, 0x0cb4a5a3112a5113u}, {0x8ff71a0fe2c2e6dcu, 0x47f0e785eaba72acu},
    {0xb3f4e093db73a093u, 0x59ed216765690f57u}, {0xe0f218b8d25088b8u, 0x306869c13ec3532du},
    {0x8c974f7383725573u, 0x1e414218c73a13fcu}, {0xafbd2350644eeacfu, 0xe5d1929ef90898fbu},
    {0xdbac6c247d62a583u, 0xdf45f746b74abf3au}, {0x894bc396ce5da772u, 0x6b8bba8c328eb784u},
    {0xab9eb47c81f5114fu, 0x066ea92f3f326565u}, {0xd686619ba27255a2u, 0xc80a537b0efefebeu},
    {0x8613fd0145877585u, 0xbd06742ce95f5f37u}, {0xa798fc4196e952e7u, 0x2c48113823b73705u},
    {0xd17f3b51fca3a7a0u, 0xf75a15862ca504c6u}, {0x82ef85133de648c4u, 0x9a984d73dbe722fcu},
    {0xa3ab66580d5fdaf5u, 0xc13e60d0d2e0ebbbu}, {0xcc963fee10b7d1b3u, 0x318df905079926a9u},
    {0xffbbcfe994e5c61fu, 0xfdf17746497f7053u}, {0x9fd561f1fd0f9bd3u, 0xfeb6ea8bedefa634u},
    {0xc7caba6e7c5382c8u, 0xfe64a52ee96b8fc1u}, {0xf9bd690a1b68637bu, 0x3dfdce7aa3c673b1u},
    {0x9c1661a651213e2du, 0x06bea10ca65c084fu}, {0xc31bfa0fe5698db8u, 0x486e494fcff30a63u},
    {0xf3e2f893dec3f126u, 0x5a89dba3c3efccfbu}, {0x986ddb5c6b3a76b7u, 0xf89629465a75e01du},
    {0xbe89523386091465u, 0xf6bbb397f1135824u}, {0xee2ba6c0678b597fu, 0x746aa07ded582e2du},
    {0x94db483840b717efu, 0xa8c2a44eb4571cddu}, {0xba121a4650e4ddebu, 0x92f34d62616ce414u},
    {0xe896a0d7e51e1566u, 0x77b020baf9c81d18u}, {0x915e2486ef32cd60u, 0x0ace1474dc1d122fu},
    {0xb5b5ada8aaff80b8u, 0x0d819992132456bbu}, {0xe3231912d5bf60e6u, 0x10e1fff697ed6c6au},
    {0x8df5efabc5979c8fu, 0xca8d3ffa1ef463c2u}, {0xb1736b96b6fd83b3u, 0xbd308ff8a6b17cb3u},
    {0xddd0467c64bce4a0u, 0xac7cb3f6d05ddbdfu}, {0x8aa22c0dbef60ee4u, 0x6bcdf07a423aa96cu},
    {0xad4ab7112eb3929du, 0x86c16c98d2c953c7u}, {0xd89d64d57a607744u, 0xe871c7bf077ba8b8u},
    {0x87625f056c7c4a8bu, 0x11471cd764ad4973u}, {0xa93af6c6c79b5d2du, 0xd598e40d3dd89bd0u},
    {0xd389b47879823479u, 0x4aff1d108d4ec2c4u}, {0x843610cb4bf160cbu, 0xcedf722a585139bbu},
    {0xa54394fe1eedb8feu, 0xc2974eb4ee658829u}, {0xce947a3da6a9273eu, 0x733d226229feea33u},
    {0x811ccc668829b887u, 0x0806357d5a3f5260u}, {0xa163ff802a3426a8u, 0xca07c2dcb0cf26f8u},
    {0xc9bcff6034c13052u, 0xfc89b393dd02f0b6u}, {0xfc2c3f3841f17c67u, 0xbbac2078d443ace3u},
    {0x9d9ba7832936edc0u, 0xd54b944b84aa4c0eu}, {0xc5029163f384a931u, 0x0a9e795e65d4df12u},
    {0xf64335bcf065d37du, 0x4d4617b5ff4a16d6u}, {0x99ea0196163fa42eu, 0x504bced1bf8e4e46u},
    {0xc06481fb9bcf8d39u, 0xe45ec2862f71e1d7u}, {0xf07da27a82c37088u, 0x5d767327bb4e5a4du},
    {0x964e858c91ba2655u, 0x3a6a07f8d510f870u}, {0xbbe226efb628afeau, 0x890489f70a55368cu},
    {0xeadab0aba3b2dbe5u, 0x2b45ac74ccea842fu}, {0x92c8ae6b464fc96fu, 0x3b0b8bc90012929eu},
    {0xb77ada0617e3bbcbu, 0x09ce6ebb40173745u}, {0xe55990879ddcaabdu, 0xcc420a6a101d0516u},
    {0x8f57fa54c2a9eab6u, 0x9fa946824a12232eu}, {0xb32df8e9f3546564u, 0x47939822dc96abfau},
    {0xdff9772470297ebdu, 0x59787e2b93bc56f8u}, {0x8bfbea76c619ef36u, 0x57eb4edb3c55b65bu},
    {0xaefae51477a06b03u, 0xede622920b6b23f2u}, {0xdab99e59958885c4u, 0xe95fab368e45eceeu},
    {0x88b402f7fd75539bu, 0x11dbcb0218ebb415u}, {0xaae103b5fcd2a881u, 0xd652bdc29f26a11au},
    {0xd59944a37c0752a2u, 0x4be76d3346f04960u}, {0x857fcae62d8493a5u, 0x6f70a4400c562ddcu},
    {0xa6dfbd9fb8e5b88eu, 0xcb4ccd500f6bb953u}, {0xd097ad07a71f26b2u, 0x7e2000a41346a7a8u},
    {0x825ecc24c873782fu, 0x8ed400668c0c28c9u}, {0xa2f67f2dfa90563bu, 0x728900802f0f32fbu},
    {0xcbb41ef979346bcau, 0x4f2b40a03ad2ffbau}, {0xfea126b7d78186bcu, 0xe2f610c84987bfa9u},
    {0x9f24b832e6b0f436u, 0x0dd9ca7d2df4d7cau}, {0xc6ede63fa05d3143u, 0x91503d1c79720dbcu},
    {0xf8a95fcf88747d94u, 0x75a44c6397ce912bu}, {0x9b69dbe1b548ce7cu, 0xc986afbe3ee11abbu},
    {0xc24452da229b021bu, 0xfbe85badce996169u}, {0xf2d56790ab41c2a2u, 0xfae27299423fb9c4u},
    {0x97c560ba6b0919a5u, 0xdccd879fc967d41bu}, {0xbdb6b8e905cb600fu, 0x5400e987bbc1c921u},
    {0xed246723473e3813u, 0x290123e9aab23b69u}, {0x9436c0760c86e30bu, 0xf9a0b6720aaf6522u},
    {0xb94470938fa89bceu, 0xf808e40e8d5b3e6au}, {0xe7958cb87392c2c2u, 0xb60b1d1230b20e05u},
    {0x90bd77f3483bb9b9u, 0xb1c6f22b5e6f48c3u}, {0xb4ecd5f01a4aa828u, 0x1e38aeb6360b1af4u},
    {0xe2280b6c20dd5232u, 0x25c6da63c38de1b1u}, {0x8d590723948a535fu, 0x579c487e5a38ad0fu},
    {0xb0af48ec79ace837u, 0x2d835a9df0c6d852u}, {0xdcdb1b2798182244u, 0xf8e431456cf88e66u},
    {0x8a08f0f8bf0f156bu, 0x1b8e9ecb641b5900u}, {0xac8b2d36eed2dac5u, 0xe272467e3d222f40u},
    {0xd7adf884aa879177u, 0x5b0ed81dcc6abb10u}, {0x86ccbb52ea94baeau, 0x98e947129fc2b4eau},
    {0xa87fea27a539e9a5u, 0x3f2398d747b36225u}, {0xd29fe4b18e88640eu, 0x8eec7f0d19a03aaeu},
    {0x83a3eeeef9153e89u, 0x1953cf68300424adu}, {0xa48ceaaab75a8e2bu, 0x5fa8c3423c052dd8u},
    {0xcdb02555653131b6u, 0x3792f412cb06794eu}, {0x808e17555f3ebf11u, 0xe2bbd88bbee40bd1u},
    {0xa0b19d2ab70e6ed6u, 0x5b6aceaeae9d0ec5u}, {0xc8de047564d20a8bu, 0xf245825a5a445276u},
    {0xfb158592be068d2eu, 0xeed6e2f0f0d56713u}, {0x9ced737bb6c4183du, 0x55464dd69685606cu},
    {0xc428d05aa4751e4cu, 0xaa97e14c3c26b887u}, {0xf53304714d9265dfu, 0xd53dd99f4b3066a9u},
    {0x993fe2c6d07b7fabu, 0xe546a8038efe402au}, {0xbf8fdb78849a5f96u, 0xde98520472bdd034u},
    {0xef73d256a5c0f77cu, 0x963e66858f6d4441u}, {0x95a8637627989aadu, 0xdde7001379a44aa9u},
    {0xbb127c53b17ec159u, 0x5560c018580d5d53u}, {0xe9d71b689dde71afu, 0xaab8f01e6e10b4a7u},
    {0x9226712162ab070du, 0xcab3961304ca70e9u}, {0xb6b00d69bb55c8d1u, 0x3d607b97c5fd0d23u},
    {0xe45c10c42a2b3b05u, 0x8cb89a7db77c506bu}, {0x8eb98a7a9a5b04e3u, 0x77f3608e92adb243u},
    {0xb267ed1940f1c61cu, 0x55f038b237591ed4u}, {0xdf01e85f912e37a3u, 0x6b6c46dec52f6689u},
    {0x8b61313bbabce2c6u, 0x2323ac4b3b3da016u}, {0xae397d8aa96c1b77u, 0xabec975e0a0d081bu},
    {0xd9c7dced53c72255u, 0x96e7bd358c904a22u}, {0x881cea14545c7575u, 0x7e50d64177da2e55u},
    {0xaa242499697392d2u, 0xdde50bd1d5d0b9eau}, {0xd4ad2dbfc3d07787u, 0x955e4ec64b44e865u},
    {0x84ec3c97da624ab4u, 0xbd5af13bef0b113fu}, {0xa6274bbdd0fadd61u, 0xecb1ad8aeacdd58fu},
    {0xcfb11ead453994bau, 0x67de18eda5814af3u}, {0x81ceb32c4b43fcf4u, 0x80eacf948770ced8u},
    {0xa2425ff75e14fc31u, 0xa1258379a94d028eu}, {0xcad2f7f5359a3b3eu, 0x096ee45813a04331u},
    {0xfd87b5f28300ca0du, 0x8bca9d6e188853fdu}, {0x9e74d1b791e07e48u, 0x775ea264cf55347eu},
    {0xc612062576589ddau, 0x95364afe032a819eu}, {0xf79687aed3eec551u, 0x3a83ddbd83f52205u},
    {0x9abe14cd44753b52u, 0xc4926a9672793543u}, {0xc16d9a0095928a27u, 0x75b7053c0f178294u},
    {0xf1c90080baf72cb1u, 0x5324c68b12dd6339u}, {0x971da05074da7beeu, 0xd3f6fc16ebca5e04u},
    {0xbce5086492111aeau, 0x88f4bb1ca6bcf585u}, {0xec1e4a7db69561a5u, 0x2b31e9e3d06c32e6u},
    {0x9392ee8e921d5d07u, 0x3aff322e62439fd0u}, {0xb877aa3236a4b449u, 0x09befeb9fad487c3u},
    {0xe69594bec44de15bu, 0x4c2ebe687989a9b4u}, {0x901d7cf73ab0acd9u, 0x0f9d37014bf60a11u},
    {0xb424dc35095cd80fu, 0x538484c19ef38c95u}, {0xe12e13424bb40e13u, 0x2865a5f206b06fbau},
    {0x8cbccc096f5088cbu, 0xf93f87b7442e45d4u}, {0xafebff0bcb24aafeu, 0xf78f69a51539d749u},
    {0xdbe6fecebdedd5beu, 0xb573440e5a884d1cu}, {0x89705f4136b4a597u, 0x31680a88f8953031u},
    {0xabcc77118461cefcu, 0xfdc20d2b36ba7c3eu}, {0xd6bf94d5e57a42bcu, 0x3d32907604691b4du},
    {0x8637bd05af6c69b5u, 0xa63f9a49c2c1b110u}, {0xa7c5ac471b478423u, 0x0fcf80dc33721d54u},
    {0xd1b71758e219652bu, 0xd3c36113404ea4a9u}, {0x83126e978d4fdf3bu, 0x645a1cac083126eau},
    {0xa3d70a3d70a3d70au, 0x3d70a3d70a3d70a4u}, {0xccccccccccccccccu, 0xcccccccccccccccdu},
    {0x8000000000000000u, 0x0000000000000001u}, {0xa000000000000000u, 0x0000000000000001u},
    {0xc800000000000000u, 0x0000000000000001u}, {0xfa00000000000000u, 0x0000000000000001u},
    {0x9c40000000000000u, 0x0000000000000001u}, {0xc350000000000000u, 0x0000000000000001u},
    {0xf424000000000000u, 0x0000000000000001u}, {0x9896800000000000u, 0x0000000000000001u},
    {0xbebc200000000000u, 0x0000000000000001u}, {0xee6b280000000000u, 0x0000000000000001u},
    {0x9502f90000000000u, 0x0000000000000001u}, {0xba43b74000000000u, 0x0000000000000001u},
    {0xe8d4a51000000000u, 0x0000000000000001u}, {0x9184e72a00000000u, 0x0000000000000001u},
    {0xb5e620f480000000u, 0x0000000000000001u}, {0xe35fa931a0000000u, 0x0000000000000001u},
    {0x8e1bc9bf04000000u, 0x0000000000000001u}, {0xb1a2bc2ec5000000u, 0x0000000000000001u},
    {0xde0b6b3a76400000u, 0x0000000000000001u}, {0x8ac7230489e80000u, 0x0000000000000001u},
    {0xad78ebc5ac620000u, 0x0000000000000001u}, {0xd8d726b7177a8000u, 0x0000000000000001u},
    {0x878678326eac9000u, 0x0000000000000001u}, {0xa968163f0a57b400u, 0x0000000000000001u},
    {0xd3c21bcecceda100u, 0x0000000000000001u}, {0x84595161401484a0u, 0x0000000000000001u},
    {0xa56fa5b99019a5c8u, 0x0000000000000001u}, {0xcecb8f27f4200f3au, 0x0000000000000001u},
    {0x813f3978f8940984u, 0x4000000000000001u}, {0xa18f07d736b90be5u, 0x5000000000000001u},
    {0xc9f2c9cd04674edeu, 0xa400000000000001u}, {0xfc6f7c4045812296u, 0x4d00000000000001u},
    {0x9dc5ada82b70b59du, 0xf020000000000001u}, {0xc5371912364ce305u, 0x6c28000000000001u},
    {0xf684df56c3e01bc6u, 0xc732000000000001u}, {0x9a130b963a6c115cu, 0x3c7f400000000001u},
    {0xc097ce7bc90715b3u, 0x4b9f100000000001u}, {0xf0bdc21abb48db20u, 0x1e86d40000000001u},
    {0x96769950b50d88f4u, 0x1314448000000001u}, {0xbc143fa4e250eb31u, 0x17d955a000000001u},
    {0xeb194f8e1ae525fdu, 0x5dcfab0800000001u}, {0x92efd1b8d0cf37beu, 0x5aa1cae500000001u},
    {0xb7abc627050305adu, 0xf14a3d9e40000001u}, {0xe596b7b0c643c719u, 0x6d9ccd05d0000001u},
    {0x8f7e32ce7bea5c6fu, 0xe4820023a2000001u}, {0xb35dbf821ae4f38bu, 0xdda2802c8a800001u},
    {0xe0352f62a19e306eu, 0xd50b2037ad200001u}, {0x8c213d9da502de45u, 0x4526f422cc340001u},
    {0xaf298d050e4395d6u, 0x9670b12b7f410001u}, {0xdaf3f04651d47b4cu, 0x3c0cdd765f114001u},
    {0x88d8762bf324cd0fu, 0xa5880a69fb6ac801u}, {0xab0e93b6efee0053u, 0x8eea0d047a457a01u},
    {0xd5d238a4abe98068u, 0x72a4904598d6d881u}, {0x85a36366eb71f041u, 0x47a6da2b7f864751u},
    {0xa70c3c40a64e6c51u, 0x999090b65f67d925u}, {0xd0cf4b50cfe20765u, 0xfff4b4e3f741cf6eu},
    {0x82818f1281ed449fu, 0xbff8f10e7a8921a5u}, {0xa321f2d7226895c7u, 0xaff72d52192b6a0eu},
    {0xcbea6f8ceb02bb39u, 0x9bf4f8a69f764491u}, {0xfee50b7025c36a08u, 0x02f236d04753d5b5u},
    {0x9f4f2726179a2245u, 0x01d762422c946591u}, {0xc722f0ef9d80aad6u, 0x424d3ad2b7b97ef6u},
    {0xf8ebad2b84e0d58bu, 0xd2e0898765a7deb3u}, {0x9b934c3b330c8577u, 0x63cc55f49f88eb30u},
    {0xc2781f49ffcfa6d5u, 0x3cbf6b71c76b25fcu}, {0xf316271c7fc3908au, 0x8bef464e3945ef7bu},
    {0x97edd871cfda3a56u, 0x97758bf0e3cbb5adu}, {0xbde94e8e43d0c8ecu, 0x3d52eeed1cbea318u},
    {0xed63a231d4c4fb27u, 0x4ca7aaa863ee4bdeu}, {0x945e455f24fb1cf8u, 0x8fe8caa93e74ef6bu},
    {0xb975d6b6ee39e436u, 0xb3e2fd538e122b45u}, {0xe7d34c64a9c85d44u, 0x60dbbca87196b617u},
    {0x90e40fbeea1d3a4au, 0xbc8955e946fe31ceu}, {0xb51d13aea4a488ddu, 0x6babab6398bdbe42u},
    {0xe264589a4dcdab14u, 0xc696963c7eed2dd2u}, {0x8d7eb76070a08aecu, 0xfc1e1de5cf543ca3u},
    {0xb0de65388cc8ada8u, 0x3b25a55f43294bccu}, {0xdd15fe86affad912u, 0x49ef0eb713f39ebfu},
    {0x8a2dbf142dfcc7abu, 0x6e3569326c784338u}, {0xacb92ed9397bf996u, 0x49c2c37f07965405u},
    {0xd7e77a8f87daf7fbu, 0xdc33745ec97be907u}, {0x86f0ac99b4e8dafdu, 0x69a028bb3ded71a4u},
    {0xa8acd7c0222311bcu, 0xc40832ea0d68ce0du}, {0xd2d80db02aabd62bu, 0xf50a3fa490c30191u},
    {0x83c7088e1aab65dbu, 0x792667c6da79e0fbu}, {0xa4b8cab1a1563f52u, 0x577001b891185939u},
    {0xcde6fd5e09abcf26u, 0xed4c0226b55e6f87u}, {0x80b05e5ac60b6178u, 0x544f8158315b05b5u},
    {0xa0dc75f1778e39d6u, 0x696361ae3db1c722u}, {0xc913936dd571c84cu, 0x03bc3a19cd1e38eau},
    {0xfb5878494ace3a5fu, 0x04ab48a04065c724u}, {0x9d174b2dcec0e47bu, 0x62eb0d64283f9c77u},
    {0xc45d1df942711d9au, 0x3ba5d0bd324f8395u}, {0xf5746577930d6500u, 0xca8f44ec7ee3647au},
    {0x9968bf6abbe85f20u, 0x7e998b13cf4e1eccu}, {0xbfc2ef456ae276e8u, 0x9e3fedd8c321a67fu},
    {0xefb3ab16c59b14a2u, 0xc5cfe94ef3ea101fu}, {0x95d04aee3b80ece5u, 0xbba1f1d158724a13u},
    {0xbb445da9ca61281fu, 0x2a8a6e45ae8edc98u}, {0xea1575143cf97226u, 0xf52d09d71a3293beu},
    {0x924d692ca61be758u, 0x593c2626705f9c57u}, {0xb6e0c377cfa2e12eu, 0x6f8b2fb00c77836du},
    {0xe498f455c38b997au, 0x0b6dfb9c0f956448u}, {0x8edf98b59a373fecu, 0x4724bd4189bd5eadu},
    {0xb2977ee300c50fe7u, 0x58edec91ec2cb658u}, {0xdf3d5e9bc0f653e1u, 0x2f2967b66737e3eeu},
    {0x8b865b215899f46cu, 0xbd79e0d20082ee75u}, {0xae67f1e9aec07187u, 0xecd8590680a3aa12u},
    {0xda01ee641a708de9u, 0xe80e6f4820cc9496u}, {0x884134fe908658b2u, 0x3109058d147fdcdeu},
    {0xaa51823e34a7eedeu, 0xbd4b46f0599fd416u}, {0xd4e5e2cdc1d1ea96u, 0x6c9e18ac7007c91bu},
    {0x850fadc09923329eu, 0x03e2cf6bc604ddb1u}, {0xa6539930bf6bff45u, 0x84db8346b786151du},
    {0xcfe87f7cef46ff16u, 0xe612641865679a64u}, {0x81f14fae158c5f6eu, 0x4fcb7e8f3f60c07fu},
    {0xa26da3999aef7749u, 0xe3be5e330f38f09eu}, {0xcb090c8001ab551cu, 0x5cadf5bfd3072cc6u},
    {0xfdcb4fa002162a63u, 0x73d9732fc7c8f7f7u}, {0x9e9f11c4014dda7eu, 0x2867e7fddcdd9afbu},
    {0xc646d63501a1511du, 0xb281e1fd541501b9u}, {0xf7d88bc24209a565u, 0x1f225a7ca91a4227u},
    {0x9ae757596946075fu, 0x3375788de9b06959u}, {0xc1a12d2fc3978937u, 0x0052d6b1641c83afu},
    {0xf209787bb47d6b84u, 0xc0678c5dbd23a49bu}, {0x9745eb4d50ce6332u, 0xf840b7ba963646e1u},
    {0xbd176620a501fbffu, 0xb650e5a93bc3d899u}, {0xec5d3fa8ce427affu, 0xa3e51f138ab4cebfu},
    {0x93ba47c980e98cdfu, 0xc66f336c36b10138u}, {0xb8a8d9bbe123f017u, 0xb80b0047445d4185u},
    {0xe6d3102ad96cec1du, 0xa60dc059157491e6u}, {0x9043ea1ac7e41392u, 0x87c89837ad68db30u},
    {0xb454e4a179dd1877u, 0x29babe4598c311fcu}, {0xe16a1dc9d8545e94u, 0xf4296dd6fef3d67bu},
    {0x8ce2529e2734bb1du, 0x1899e4a65f58660du}, {0xb01ae745b101e9e4u, 0x5ec05dcff72e7f90u},
    {0xdc21a1171d42645du, 0x76707543f4fa1f74u}, {0x899504ae72497ebau, 0x6a06494a791c53a9u},
    {0xabfa45da0edbde69u, 0x0487db9d17636893u}, {0xd6f8d7509292d603u, 0x45a9d2845d3c42b7u},
    {0x865b86925b9bc5c2u, 0x0b8a2392ba45a9b3u}, {0xa7f26836f282b732u, 0x8e6cac7768d7141fu},
    {0xd1ef0244af2364ffu, 0x3207d795430cd927u}, {0x8335616aed761f1fu, 0x7f44e6bd49e807b9u},
    {0xa402b9c5a8d3a6e7u, 0x5f16206c9c6209a7u}, {0xcd036837130890a1u, 0x36dba887c37a8c10u},
    {0x802221226be55a64u, 0xc2494954da2c978au}, {0xa02aa96b06deb0fdu, 0xf2db9baa10b7bd6du},
    {0xc83553c5c8965d3du, 0x6f92829494e5acc8u}, {0xfa42a8b73abbf48cu, 0xcb772339ba1f17fau},
    {0x9c69a97284b578d7u, 0xff2a760414536efcu}, {0xc38413cf25e2d70du, 0xfef5138519684abbu},
    {0xf46518c2ef5b8cd1u, 0x7eb258665fc25d6au}, {0x98bf2f79d5993802u, 0xef2f773ffbd97a62u},
    {0xbeeefb584aff8603u, 0xaafb550ffacfd8fbu}, {0xeeaaba2e5dbf6784u, 0x95ba2a53f983cf39u},
    {0x952ab45cfa97a0b2u, 0xdd945a747bf26184u}, {0xba756174393d88dfu, 0x94f971119aeef9e5u},
    {0xe912b9d1478ceb17u, 0x7a37cd5601aab85eu}, {0x91abb422ccb812eeu, 0xac62e055c10ab33bu},
    {0xb616a12b7fe617aau, 0x577b986b314d600au}, {0xe39c49765fdf9d94u, 0xed5a7e85fda0b80cu},
    {0x8e41ade9fbebc27du, 0x14588f13be847308u}, {0xb1d219647ae6b31cu, 0x596eb2d8ae258fc9u},
    {0xde469fbd99a05fe3u, 0x6fca5f8ed9aef3bcu}, {0x8aec23d680043beeu, 0x25de7bb9480d5855u},
    {0xada72ccc20054ae9u, 0xaf561aa79a10ae6bu}, {0xd910f7ff28069da4u, 0x1b2ba1518094da05u},
    {0x87aa9aff79042286u, 0x90fb44d2f05d0843u}, {0xa99541bf57452b28u, 0x353a1607ac744a54u},
    {0xd3fa922f2d1675f2u, 0x42889b8997915ce9u}, {0x847c9b5d7c2e09b7u, 0x69956135febada12u},
    {0xa59bc234db398c25u, 0x43fab9837e699096u}, {0xcf02b2c21207ef2eu, 0x94f967e45e03f4bcu},
    {0x8161afb94b44f57du, 0x1d1be0eebac278f6u}, {0xa1ba1ba79e1632dcu, 0x6462d92a69731733u},
    {0xca28a291859bbf93u, 0x7d7b8f7503cfdcffu}, {0xfcb2cb35e702af78u, 0x5cda735244c3d43fu},
    {0x9defbf01b061adabu, 0x3a0888136afa64a8u}, {0xc56baec21c7a1916u, 0x088aaa1845b8fdd1u},
    {0xf6c69a72a3989f5bu, 0x8aad549e57273d46u}, {0x9a3c2087a63f6399u, 0x36ac54e2f678864cu},
    {0xc0cb28a98fcf3c7fu, 0x84576a1bb416a7deu}, {0xf0fdf2d3f3c30b9fu, 0x656d44a2a11c51d6u},
    {0x969eb7c47859e743u, 0x9f644ae5a4b1b326u}, {0xbc4665b596706114u, 0x873d5d9f0dde1fefu},
    {0xeb57ff22fc0c7959u, 0xa90cb506d155a7ebu}, {0x9316ff75dd87cbd8u, 0x09a7f12442d588f3u},
    {0xb7dcbf5354e9beceu, 0x0c11ed6d538aeb30u}, {0xe5d3ef282a242e81u, 0x8f1668c8a86da5fbu},
    {0x8fa475791a569d10u, 0xf96e017d694487bdu}, {0xb38d92d760ec4455u, 0x37c981dcc395a9adu},
    {0xe070f78d3927556au, 0x85bbe253f47b1418u}, {0x8c469ab843b89562u, 0x93956d7478ccec8fu},
    {0xaf58416654a6babbu, 0x387ac8d1970027b3u}, {0xdb2e51bfe9d0696au, 0x06997b05fcc0319fu},
    {0x88fcf317f22241e2u, 0x441fece3bdf81f04u}, {0xab3c2fddeeaad25au, 0xd527e81cad7626c4u},
    {0xd60b3bd56a5586f1u, 0x8a71e223d8d3b075u}, {0x85c7056562757456u, 0xf6872d5667844e4au},
    {0xa738c6bebb12d16cu, 0xb428f8ac016561dcu}, {0xd106f86e69d785c7u, 0xe13336d701beba53u},
    {0x82a45b450226b39cu, 0xecc0024661173474u}, {0xa34d721642b06084u, 0x27f002d7f95d0191u},
    {0xcc20ce9bd35c78a5u, 0x31ec038df7b441f5u}, {0xff290242c83396ceu, 0x7e67047175a15272u},
    {0x9f79a169bd203e41u, 0x0f0062c6e984d387u}, {0xc75809c42c684dd1u, 0x52c07b78a3e60869u},
    {0xf92e0c3537826145u, 0xa7709a56ccdf8a83u}, {0x9bbcc7a142b17ccbu, 0x88a66076400bb692u},
    {0xc2abf989935ddbfeu, 0x6acff893d00ea436u}, {0xf356f7ebf83552feu, 0x0583f6b8c4124d44u},
    {0x98165af37b2153deu, 0xc3727a337a8b704bu}, {0xbe1bf1b059e9a8d6u, 0x744f18c0592e4c5du},
    {0xeda2ee1c7064130cu, 0x1162def06f79df74u}, {0x9485d4d1c63e8be7u, 0x8addcb5645ac2ba9u},
    {0xb9a74a0637ce2ee1u, 0x6d953e2bd7173693u}, {0xe8111c87c5c1ba99u, 0xc8fa8db6ccdd0438u},
    {0x910ab1d4db9914a0u, 0x1d9c9892400a22a3u}, {0xb54d5e4a127f59c8u, 0x2503beb6d00cab4cu},
    {0xe2a0b5dc971f303au, 0x2e44ae64840fd61eu}, {0x8da471a9de737e24u, 0x5ceaecfed289e5d3u},
    {0xb10d8e1456105dadu, 0x7425a83e872c5f48u}, {0xdd50f1996b947518u, 0xd12f124e28f7771au},
    {0x8a5296ffe33cc92fu, 0x82bd6b70d99aaa70u}, {0xace73cbfdc0bfb7bu, 0x636cc64d1001550cu},
    {0xd8210befd30efa5au, 0x3c47f7e05401aa4fu}, {0x8714a775e3e95c78u, 0x65acfaec34810a72u},
    {0xa8d9d1535ce3b396u, 0x7f1839a741a14d0eu}, {0xd31045a8341ca07cu, 0x1ede48111209a051u},
    {0x83ea2b892091e44du, 0x934aed0aab460433u}, {0xa4e4b66b68b65d60u, 0xf81da84d56178540u},
    {0xce1de40642e3f4b9u, 0x36251260ab9d668fu}, {0x80d2ae83e9ce78f3u, 0xc1d72b7c6b42601au},
    {0xa1075a24e4421730u, 0xb24cf65b8612f820u}, {0xc94930ae1d529cfcu, 0xdee033f26797b628u},
    {0xfb9b7cd9a4a7443cu, 0x169840ef017da3b2u}, {0x9d412e0806e88aa5u, 0x8e1f289560ee864fu},
    {0xc491798a08a2ad4eu, 0xf1a6f2bab92a27e3u}, {0xf5b5d7ec8acb58a2u, 0xae10af696774b1dcu},
    {0x9991a6f3d6bf1765u, 0xacca6da1e0a8ef2au}, {0xbff610b0cc6edd3fu, 0x17fd090a58d32af4u},
    {0xeff394dcff8a948eu, 0xddfc4b4cef07f5b1u}, {0x95f83d0a1fb69cd9u, 0x4abdaf101564f98fu},
    {0xbb764c4ca7a4440fu, 0x9d6d1ad41abe37f2u}, {0xea53df5fd18d5513u, 0x84c86189216dc5eeu},
    {0x92746b9be2f8552cu, 0x32fd3cf5b4e49bb5u}, {0xb7118682dbb66a77u, 0x3fbc8c33221dc2a2u},
    {0xe4d5e82392a40515u, 0x0fabaf3feaa5334bu}, {0x8f05b1163ba6832du, 0x29cb4d87f2a7400fu},
    {0xb2c71d5bca9023f8u, 0x743e20e9ef511013u}, {0xdf78e4b2bd342cf6u, 0x914da9246b255417u},
    {0x8bab8eefb6409c1au, 0x1ad089b6c2f7548fu}, {0xae9672aba3d0c320u, 0xa184ac2473b529b2u},
    {0xda3c0f568cc4f3e8u, 0xc9e5d72d90a2741fu}, {0x8865899617fb1871u, 0x7e2fa67c7a658893u},
    {0xaa7eebfb9df9de8du, 0xddbb901b98feeab8u}, {0xd51ea6fa85785631u, 0x552a74227f3ea566u},
    {0x8533285c936b35deu, 0xd53a88958f872760u}, {0xa67ff273b8460356u, 0x8a892abaf368f138u},
    {0xd01fef10a657842cu, 0x2d2b7569b0432d86u}, {0x8213f56a67f6b29bu, 0x9c3b29620e29fc74u},
    {0xa298f2c501f45f42u, 0x8349f3ba91b47b90u}, {0xcb3f2f7642717713u, 0x241c70a936219a74u},
    {0xfe0efb53d30dd4d7u, 0xed238cd383aa0111u}, {0x9ec95d1463e8a506u, 0xf4363804324a40abu},
    {0xc67bb4597ce2ce48u, 0xb143c6053edcd0d6u}, {0xf81aa16fdc1b81dau, 0xdd94b7868e94050bu},
    {0x9b10a4e5e9913128u, 0xca7cf2b4191c8327u}, {0xc1d4ce1f63f57d72u, 0xfd1c2f611f63a3f1u},
    {0xf24a01a73cf2dccfu, 0xbc633b39673c8cedu}, {0x976e41088617ca01u, 0xd5be0503e085d814u},
    {0xbd49d14aa79dbc82u, 0x4b2d8644d8a74e19u}, {0xec9c459d51852ba2u, 0xddf8e7d60ed1219fu},
    {0x93e1ab8252f33b45u, 0xcabb90e5c942b504u}, {0xb8da1662e7b00a17u, 0x3d6a751f3b936244u},
    {0xe7109bfba19c0c9du, 0x0cc512670a783ad5u}, {0x906a617d450187e2u, 0x27fb2b80668b24c6u},
    {0xb484f9dc9641e9dau, 0xb1f9f660802dedf7u}, {0xe1a63853bbd26451u, 0x5e7873f8a0396974u},
    {0x8d07e33455637eb2u, 0xdb0b487b6423e1e9u}, {0xb049dc016abc5e5fu, 0x91ce1a9a3d2cda63u},
    {0xdc5c5301c56b75f7u, 0x7641a140cc7810fcu}, {0x89b9b3e11b6329bau, 0xa9e904c87fcb0a9eu},
    {0xac2820d9623bf429u, 0x546345fa9fbdcd45u}, {0xd732290fbacaf133u, 0xa97c177947ad4096u},
    {0x867f59a9d4bed6c0u, 0x49ed8eabcccc485eu}, {0xa81f301449ee8c70u, 0x5c68f256bfff5a75u},
    {0xd226fc195c6a2f8cu, 0x73832eec6fff3112u}, {0x83585d8fd9c25db7u, 0xc831fd53c5ff7eacu},
    {0xa42e74f3d032f525u, 0xba3e7ca8b77f5e56u}, {0xcd3a1230c43fb26fu, 0x28ce1bd2e55f35ecu},
    {0x80444b5e7aa7cf85u, 0x7980d163cf5b81b4u}, {0xa0555e361951c366u, 0xd7e105bcc3326220u},
    {0xc86ab5c39fa63440u, 0x8dd9472bf3fefaa8u}, {0xfa856334878fc150u, 0xb14f98f6f0feb952u},
    {0x9c935e00d4b9d8d2u, 0x6ed1bf9a569f33d4u}, {0xc3b8358109e84f07u, 0x0a862f80ec4700c9u},
    {0xf4a642e14c6262c8u, 0xcd27bb612758c0fbu}, {0x98e7e9cccfbd7dbdu, 0x8038d51cb897789du},
    {0xbf21e44003acdd2cu, 0xe0470a63e6bd56c4u}, {0xeeea5d5004981478u, 0x1858ccfce06cac75u},
    {0x95527a5202df0ccbu, 0x0f37801e0c43ebc9u}, {0xbaa718e68396cffdu, 0xd30560258f54e6bbu},
    {0xe950df20247c83fdu, 0x47c6b82ef32a206au}, {0x91d28b7416cdd27eu, 0x4cdc331d57fa5442u},
    {0xb6472e511c81471du, 0xe0133fe4adf8e953u}, {0xe3d8f9e563a198e5u, 0x58180fddd97723a7u},
    {0x8e679c2f5e44ff8fu, 0x570f09eaa7ea7649u}, {0xb201833b35d63f73u, 0x2cd2cc6551e513dbu},
    {0xde81e40a034bcf4fu, 0xf8077f7ea65e58d2u}, {0x8b112e86420f6191u, 0xfb04afaf27faf783u},
    {0xadd57a27d29339f6u, 0x79c5db9af1f9b564u}, {0xd94ad8b1c7380874u, 0x18375281ae7822bdu},
    {0x87cec76f1c830548u, 0x8f2293910d0b15b6u}, {0xa9c2794ae3a3c69au, 0xb2eb3875504ddb23u},
    {0xd433179d9c8cb841u, 0x5fa60692a46151ecu}, {0x849feec281d7f328u, 0xdbc7c41ba6bcd334u},
    {0xa5c7ea73224deff3u, 0x12b9b522906c0801u}, {0xcf39e50feae16befu, 0xd768226b34870a01u},
    {0x81842f29f2cce375u, 0xe6a1158300d46641u}, {0xa1e53af46f801c53u, 0x60495ae3c1097fd1u},
    {0xca5e89b18b602368u, 0x385bb19cb14bdfc5u}, {0xfcf62c1dee382c42u, 0x46729e03dd9ed7b6u},
    {0x9e19db92b4e31ba9u, 0x6c07a2c26a8346d2u},
};

// The three functions replace a logarithm by a multiplication with a scaled constant and a shift.
// The shift rounds a negative product down, where a division would round it towards zero:
// floor_log10_pow2(-54) is -68180994 / 2^22 = -16.26, which must give -17. The largest exponent
// passed to the log10 functions is 1074 in size, whose product of about 1.36 * 10^9 still fits in
// an int.
constexpr int floor_log2_pow10(int e) { return (e * 1741647) >> 19; }
constexpr int floor_log10_pow2(int e) { return (e * 1262611) >> 22; }
// The subtracted constant stands for the logarithm of 3/4, about -0.125. For -52 the result is
// floor(-15.78) = -16.
constexpr int floor_log10_three_quarters_pow2(int e) { return (e * 1262611 - 524031) >> 22; }

// A full 128-bit product, high * 2^64 + low, so that neither branch of multiply loses a bit.
struct Product {
    std::uint64_t high;
    std::uint64_t low;
};

Product multiply(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
    // The cast has to come before the multiplication; the product of two 64-bit operands would be
    // cut to 64 bits.
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
#else
    // Schoolbook multiplication on 32-bit halves: each partial product fits in 64 bits, p11 counts
    // in units of 2^64, p01 and p10 in units of 2^32, and p00 in ones.
    const std::uint64_t a0 = a & 0xffffffffu, a1 = a >> 32;
    const std::uint64_t b0 = b & 0xffffffffu, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    // Adds up the column of weight 2^32. Its three terms are each below 2^32, so the sum cannot
    // overflow, and what exceeds 32 bits is the carry that the high half takes up below.
    const std::uint64_t middle = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xffffffffu)};
#endif
}

// The high 64 bits of g * cp / 2^64, its lowest bit set when anything below them is not zero.
std::uint64_t round_to_odd(const Pow10Bits& g, std::uint64_t cp) {
    // The product of g and cp has 192 bits, y * 2^64 + x. The result is its top 64 bits, and the
    // bits below them count only as zero or not zero.
    const Product x = multiply(g.low, cp);
    const Product y = multiply(g.high, cp);
    const std::uint64_t middle = y.low + x.high;
    // Unsigned addition wraps on overflow, so a sum smaller than one of its terms shows the carry
    // into the high half.
    const std::uint64_t high = y.high + (middle < y.low ? 1 : 0);
    // The test is for more than 1, not more than 0: an entry of POW10 is up to one unit too large,
    // which adds less than 2^64 to the product and can therefore leave a 1 in middle even when the
    // true product has nothing there. The bit set here marks a value that lies strictly above the
    // even number below it, so later comparisons with even numbers come out as they would for the
    // exact value.
    return high | (middle > 1 ? 1 : 0);
}

struct Decimal {
    // At most 17 digits; as shortest_decimal returns them they may still end in zeros.
    std::uint64_t digits;
    int exponent;  ///< the value is digits * 10^exponent
};

// The decimal with fewest digits in the interval of reals that round to the double of this
// significand and exponent (bounds included for an even significand), the nearest of them to
// the double, ties to an even last digit.
Decimal shortest_decimal(std::uint64_t fraction, std::uint32_t biased_exponent) {
    // The bias of the format plus the 52 bits of the fraction, so that the double equals c * 2^q
    // with c a whole number.
    constexpr int EXPONENT_BIAS = 1023 + 52;
    std::uint64_t c = fraction;
    // Subnormal doubles share the exponent of the smallest normal ones and have no hidden bit, so
    // q is -1074 and c is the bare fraction.
    int q = 1 - EXPONENT_BIAS;
    if (biased_exponent != 0) {
        // A normal double has a leading 1 that is not stored. For 0.3 the biased exponent is 1021,
        // so q = 1021 - 1075 = -54 and c = 5404319552844595.
        c |= std::uint64_t{1} << 52;
        q = static_cast<int>(biased_exponent) - EXPONENT_BIAS;
    }
    // Reading a decimal that lies halfway between two doubles picks the one with the even
    // significand. The bounds of the interval therefore read back as this double only when c is
    // even.
    const bool even = c % 2 == 0;
    // At a power of two the doubles below stand half as far apart as those above, so the lower
    // bound is nearer. The exception is biased exponent 1, below which the subnormals keep the
    // same spacing.
    const bool lower_closer = fraction == 0 && biased_exponent > 1;
    // All three values are scaled by 4 to stay whole: half the gap to a neighbour is then 2, and
    // half of the smaller gap below a power of two is 1.
    const std::uint64_t cbl = 4 * c - 2 + (lower_closer ? 1 : 0);
    const std::uint64_t cb = 4 * c;
    const std::uint64_t cbr = 4 * c + 2;
    // Chooses the largest power of ten not above the width of the interval, so that the interval
    // spans at least one and less than ten units of 10^k. For 0.3 the width is 2^-54, about 5.55 *
    // 10^-17, which gives k = -17 and an interval of 5.55 units.
    const int k = lower_closer ? floor_log10_three_quarters_pow2(q) : floor_log10_pow2(q);
    // Makes up for the scaling of the table entry, so that the high part of the product is 4 *
    // value / 10^k. h comes out from 1 to 4, and the shifted significand stays below 2^60. For 0.3
    // it is -54 + 56 + 1 = 3.
    const int h = q + floor_log2_pow10(-k) + 1;
    // k runs from -324 for the smallest subnormals to 292 for the largest doubles, which makes the
    // index run from 616 down to 0, the whole table.
    const Pow10Bits& g = POW10[-k - POW10_MIN];
    // The lower bound, the double and the upper bound in quarters of 10^k. For 0.3 they are
    // 119999999999999985, 119999999999999995 and 120000000000000007, each made odd because the
    // exact product has a remainder.
    const std::uint64_t vbl = round_to_odd(g, cbl << h);
    const std::uint64_t vb = round_to_odd(g, cb << h);
    const std::uint64_t vbr = round_to_odd(g, cbr << h);
    // For an odd significand the bounds themselves do not count. Moving each inwards by one turns
    // the inclusive comparisons below into exclusive ones; c is odd for 0.3, so its bounds become
    // 119999999999999986 and 120000000000000006.
    const std::uint64_t lower = vbl + (even ? 0 : 1);
    const std::uint64_t upper = vbr - (even ? 0 : 1);
    // The value in whole units of 10^k, rounded down: the double lies between s and s + 1. It has
    // at most 17 digits, since c is below 2^53 and a unit of c spans less than about 13 units of
    // 10^k.
    const std::uint64_t s = vb / 4;
    // Only the smallest subnormals have a single digit here, such as 5e-324 with s = 4; they go
    // straight to the step with single units.
    if (s >= 10) {
        // Tries the two neighbours with one digit fewer, sp and sp + 1 in units of 10^(k + 1). In
        // quarters of 10^k these are 40 * sp and 40 * sp + 40.
        const std::uint64_t sp = s / 10;
        const bool up_inside = lower <= 40 * sp;
        const bool wp_inside = upper >= 40 * sp + 40;
        // The interval is narrower than ten units, so the two neighbours, ten units apart, are not
        // both inside. For 0.3, sp is 2999999999999999: 119999999999999960 lies below the lower
        // bound, while 120000000000000000 does not exceed the upper one, so the result is
        // 3000000000000000 with exponent -16.
        if (up_inside != wp_inside) return {sp + (wp_inside ? 1 : 0), k + 1};
    }
    // No shorter decimal fits, so the same test is made with the neighbours s and s + 1, which are
    // 4 apart in quarters.
    const bool u_inside = lower <= 4 * s;
    const bool w_inside = upper >= 4 * s + 4;
    // When just one of the two reads back as the double, it must be taken even if the other is
    // nearer.
    if (u_inside != w_inside) return {s + (w_inside ? 1 : 0), k};
    // The middle between s and s + 1, in quarters. For 0.1 + 0.2, which is 0.30000000000000004, vb
    // is 120000000000000017 and the middle is 120000000000000018, so s = 30000000000000004 stays
    // as it is.
    const std::uint64_t mid = 4 * s + 2;
    // Equality means an exact tie, because a value with a remainder was made odd and the middle is
    // even. The tie goes to the even digit.
    const bool round_up = vb > mid || (vb == mid && (s & 1) != 0);
    return {s + (round_up ? 1 : 0), k};
}

// The index is the exponent, from 10^0 to 10^17. The last entry is needed although no value here
// has 18 digits: digit_count compares with it when its guess is 17.
constexpr std::uint64_t POW10_INT[] = {1,
                                       10,
                                       100,
                                       1000,
                                       10000,
                                       100000,
                                       1000000,
                                       10000000,
                                       100000000,
                                       1000000000,
                                       10000000000,
                                       100000000000,
                                       1000000000000,
                                       10000000000000,
                                       100000000000000,
                                       1000000000000000,
                                       10000000000000000,
                                       100000000000000000};

// The number of decimal digits of `value`, at most 17.
int digit_count(std::uint64_t value) {
    // log10(2) is about 1233 / 4096: a first guess from the bit width, one too small at most.
    const int bits = 64 - std::countl_zero(value | 1);
    // 1234 has 11 bits and 11 * 1233 / 4096 gives 3; as 1234 reaches 10^3, the count is 4. 999 has
    // 10 bits and also gives 3, but stays below 1000 and so has 3 digits. The bit set above gives
    // zero a width of one bit, since it has no leading one to count from.
    const int guess = (bits * 1233) >> 12;
    return guess + (value >= POW10_INT[guess] ? 1 : 0);
}

// The 8 decimal digits of `value` < 10^8, leading zeros included, as ASCII in the bytes of the
// result, the first digit in its lowest byte: two groups of four digits, then of two, then
// digits, each split by a multiplication with a rounded-up reciprocal that is exact in its range.
std::uint64_t eight_digits(std::uint32_t value) {
    // The two halves of four digits share one 64-bit word, the first half in the low 32 bits.
    // 12345678 gives 1234 low and 5678 high, and each step below works on all groups at once.
    const std::uint64_t fours = (value / 10000) | (std::uint64_t{value % 10000} << 32);
    // 10486 / 2^20 is slightly more than 1/100, exact after rounding down for groups up to 9999.
    // The largest product, 9999 * 10486, stays below 2^32 and does not spill into the other group;
    // the mask removes the bits that the shift brings down from it. 1234 gives 12 and 5678 gives
    // 56.
    const std::uint64_t hundreds = ((fours * 10486) >> 20) & 0x0000007f0000007fu;
    // The remainders 34 and 78 go 16 bits above their hundreds, so the word now holds 12, 34, 56
    // and 78 from the lowest group up.
    const std::uint64_t twos = hundreds | ((fours - hundreds * 100) << 16);
    // The same step for tens: 103 / 1024 is slightly more than 1/10 and exact for groups up to 99,
    // so 34 * 103 / 1024 gives 3.
    const std::uint64_t tens = ((twos * 103) >> 10) & 0x000f000f000f000fu;
    // Puts each last digit in the byte above its tens digit, which leaves 1 to 8 in order from the
    // lowest byte.
    const std::uint64_t digits = tens | ((twos - tens * 10) << 8);
    // 0x30 is the character '0', and each byte holds 0 to 9, so this turns all eight digits into
    // characters without a carry.
    return digits | 0x3030303030303030u;
}

// Writes the last `count` (1 to 8) digits of `value` < 10^8 at `at` in one store of 8 bytes;
// the bytes after the digits are left for what follows them to overwrite.
void put_chunk(char* at, std::uint32_t value, int count) {
    // The first digits sit in the low bytes, so shifting right drops the leading ones. The value
    // 45 with a count of 3 is "00000045", loses five bytes and leaves "045". A count of 0 would
    // shift by 64 bits, which is undefined.
    const std::uint64_t text = eight_digits(value) >> (8 * (8 - count));
    if constexpr (std::endian::native == std::endian::little) {
        // All 8 bytes are stored whatever the count, so the room must reach 8 bytes past at even
        // for a single digit.
        std::memcpy(at, &text, sizeof text);
    } else {
        // Writes the lowest byte first by hand, giving the same text where the byte order of
        // memory is the other way round.
        for (std::size_t i = 0; i < sizeof text; ++i) at[i] = static_cast<char>(text >> (8 * i));
    }
}

// Writes the last `count` (1 to 17) digits of `value`, leading zeros included, at `at` and
// returns their end; up to 7 bytes after it are written over.
char* put_digits(char* at, std::uint64_t value, int count) {
    // Two chunks hold 16 digits, so a 17th is written by itself in front and taken off the value.
    if (count > 16) {
        *at++ = static_cast<char>('0' + value / POW10_INT[16]);
        value %= POW10_INT[16];
        count = 16;
    }
    // The front part goes first because its store runs past its digits; the second chunk then
    // covers those bytes. For 1234567890 with a count of 10 the first store puts "12" and 6 spare
    // bytes, the second "34567890" over them.
    if (count > 8) {
        put_chunk(at, static_cast<std::uint32_t>(value / POW10_INT[8]), count - 8);
        at += count - 8;
        // The remainder keeps its leading zeros, as the chunk below is written with the full 8
        // digits.
        value %= POW10_INT[8];
        count = 8;
    }
    // With a count of 8 or less on entry, the value arrives here undivided, so it must be below
    // 10^8.
    put_chunk(at, static_cast<std::uint32_t>(value), count);
    return at + count;
}

}  // namespace

// Splits the double into its fields, gets its shortest decimal, strips the zeros from the end and
// then picks the layout by comparing lengths. The text is not terminated; the returned pointer is
// its end. The room at the target must be larger than the text, because put_digits may write up to
// 7 bytes beyond it.
char* put_shortest_real(char* at, double value) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const auto biased_exponent = static_cast<std::uint32_t>((bits >> 52) & 0x7ff);
    // Zero must not go on: its digits would be 0, and the loop that strips trailing zeros would
    // not end. Infinity and NaN have no digits at all.
    if (biased_exponent == 0x7ff || (biased_exponent == 0 && fraction == 0))
        return std::to_chars(at, at + SHORTEST_REAL_BYTES, value).ptr;  // 0, -0, inf, nan
    // The sign is left out here; the fraction and the exponent describe the magnitude only.
    Decimal decimal = shortest_decimal(fraction, biased_exponent);
    // A decimal found with fewer digits can still end in zeros. For 0.3 the 3000000000000000 with
    // exponent -16 becomes 3 with exponent -1.
    while (decimal.digits % 10 == 0) {
        decimal.digits /= 10;
        ++decimal.exponent;
    }
    const int n = digit_count(decimal.digits);
    // For 12.34 the digits are 1234 with exponent -2, so n is 4 and e is 1.
    const int e = decimal.exponent + n - 1;  // the value is d.ddd * 10^e
    // An integer that needs zeros after its digits is written with the exact digits of the
    // double, which need not be the shortest ones: left to the library.
    if (e >= n) return std::to_chars(at, at + SHORTEST_REAL_BYTES, value).ptr;
    // The sign is written only now because the library call above writes its own. From here on the
    // exponent of the decimal is zero or negative, so no zeros have to be added after the digits.
    if ((bits >> 63) != 0) *at++ = '-';
    if (e >= 0) {
        // 12.34, or 1234: always shorter than the scientific form
        const int fraction_digits = n - 1 - e;
        // The exponent is zero: 1234 has n = 4 and e = 3, and goes out without a point. It is up
        // to the caller to mark it as a real if that matters.
        if (fraction_digits == 0) return put_digits(at, decimal.digits, n);
        // Splits the digits at the point: for 12.34 the scale is 100, giving 12 before the point
        // and 34 after it.
        const std::uint64_t scale = POW10_INT[fraction_digits];
        // The point must be written after this call, as it goes where the store may have left a
        // spare byte.
        at = put_digits(at, decimal.digits / scale, e + 1);
        *at++ = '.';
        // The count keeps zeros right after the point: 12.05 leaves a remainder of 5, written with
        // 2 digits as "05".
        return put_digits(at, decimal.digits % scale, fraction_digits);
    }
    // 0.00123 has n = 3 and e = -3, so 3 + 1 + 3 = 7 bytes. The sign is left out of both lengths,
    // since it adds the same to each.
    const int fixed_bytes = n + 1 - e;  // "0." then -e - 1 zeros and the digits
    // The exponent has at least two digits, as the library writes it, and never needs more than
    // three: the smallest double is 5e-324.
    const int exponent_digits = e <= -100 ? 3 : 2;
    // The first digit and the rest, a point if there is a rest, "e-" and the exponent. 0.00123
    // would take 8 bytes as 1.23e-03 and stays fixed; 0.0001 takes 6 bytes fixed but 5 as 1e-04.
    const int scientific_bytes = n + (n > 1 ? 1 : 0) + 2 + exponent_digits;
    // On a tie the fixed form wins: 0.001 and 1e-03 both take 5 bytes.
    if (fixed_bytes <= scientific_bytes) {
        *at++ = '0';
        *at++ = '.';
        // For 0.00123 this writes -(-3) - 1 = 2 zeros between the point and the digits.
        for (int zero = 0; zero < -e - 1; ++zero) *at++ = '0';
        return put_digits(at, decimal.digits, n);
    }
    // Separates the first digit from the others. 1.5e-07 has the digits 15 and a scale of 10; a
    // single digit has a scale of 1 and no point.
    const std::uint64_t scale = POW10_INT[n - 1];
    *at++ = static_cast<char>('0' + decimal.digits / scale);
    if (n > 1) {
        *at++ = '.';
        // Writes n - 1 digits with their leading zeros, so the digits 105 become "1.05" and not
        // "1.5".
        at = put_digits(at, decimal.digits % scale, n - 1);
    }
    *at++ = 'e';
    *at++ = '-';
    // e is negative here, as values from 1 up have returned already, so the sign in the text is
    // fixed and only the size is left to write.
    auto exponent = static_cast<std::uint32_t>(-e);
    if (exponent_digits == 3) {
        *at++ = static_cast<char>('0' + exponent / 100);
        // Leaves the last two digits, which are written in both cases: 7 becomes "07".
        exponent %= 100;
    }
    *at++ = static_cast<char>('0' + exponent / 10);
    *at++ = static_cast<char>('0' + exponent % 10);
    return at;
}

// Reads an optional minus, digits and at most one point, and leaves the value untouched when it
// returns false. False does not mean that the text is no number: "1e5", "+1" and a number of 16
// digits are refused too, and need a full conversion. "12." and ".5" are accepted.
bool read_short_decimal(std::string_view text, double& value) noexcept {
    // Up to 15 digits make an integer below 2^53 and 10^22 is the largest power of ten a double
    // holds exactly, so one division of the two doubles rounds as reading the decimal does.
    constexpr int MOST_DIGITS = 15;
    const char* at = text.data();
    const char* const end = at + text.size();
    // A minus is taken only in front; one further on ends the reading in the loop below.
    const bool negative = at != end && *at == '-';
    if (negative) ++at;
    std::uint64_t digits = 0;
    int count = 0;
    int fraction_digits = 0;
    bool point = false;
    for (; at != end; ++at) {
        const char c = *at;
        if (c >= '0' && c <= '9') {
            // A very long text can make this wrap, which is harmless: unsigned overflow is
            // defined, and the count refuses such a text afterwards.
            digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
            // Leading zeros count as well, so "0.001" has four digits. This can only refuse a text
            // that would have been short enough, not let one through that is too long.
            ++count;
            if (point) ++fraction_digits;
        } else if (c == '.' && !point) {
            // A second point fails the test above and ends in the refusal.
            point = true;
        } else {
            return false;
        }
    }
    // Refuses texts without a digit, such as an empty one, "-" or ".". The upper limit also keeps
    // fraction_digits within the table of powers used next.
    if (count == 0 || count > MOST_DIGITS) return false;
    // "12.34" becomes 1234 / 100. Both operands are exact, so the division is the only step that
    // rounds; multiplying by 0.01 would round twice.
    const double magnitude =
        static_cast<double>(digits) / static_cast<double>(POW10_INT[fraction_digits]);
    // Negating the double, not the integer, keeps the sign of "-0".
    value = negative ? -magnitude : magnitude;
    return true;
}

}  // namespace xlsx
